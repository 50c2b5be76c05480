#pragma once
// Message types of recordings: search, playback and download (see platform/devsim/PROTOCOL.md).
#include <cstdint>

namespace norvwire {

enum RecordMsgType : uint16_t {
    kQueryRecords = 140, // C->S: blob 300-byte query -> Reply: 1 + n x 552-byte records, or an error value
};

constexpr int kMaxRecordAnswer = 320; // entries in one answer when the query asks for none or more

} // namespace norvwire
