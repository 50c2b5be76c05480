#pragma once
// Message types of recordings: search, playback and download (see platform/devsim/PROTOCOL.md).
#include <cstdint>

namespace norvwire {

enum RecordMsgType : uint16_t {
    kQueryRecords = 140,   // C->S: blob 300-byte query -> Reply: 1 + n x 552-byte records, or an error value
    kRecordOpen = 141,     // C->S: i32 download, i32 channel, i32 by file, blob 552-byte entry (by file),
                           //       i32 start, i32 end, i32 stream type -> 1 + i32 stream id, i32 total
    kRecordControl = 142,  // C->S: i32 stream id, i32 operation, i32 a, i32 b -> 1 / 0
    kRecordProgress = 143, // stream conn S->C: i32 total, i32 current (-1: the end, after the end mark)
};

// Operations of kRecordControl.
enum RecordControlOp : int32_t {
    kRecordPause = 1,
    kRecordResume = 2,
    kRecordSpeed = 3,      // a: control code (0 slow, 1 fast), b: value (steps of two)
    kRecordSeekTime = 4,   // a: seconds since 1970
    kRecordSeekOffset = 5, // a: byte offset in the record file
};

constexpr int kMaxRecordAnswer = 320; // entries in one answer when the query asks for none or more

} // namespace norvwire
