#pragma once
// Framing of the device protocol: a 16-byte header (magic, version, type, sequence, payload
// length; little-endian) followed by the payload. See platform/devsim/PROTOCOL.md.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace norvwire {

constexpr uint32_t kMagic = 0x56524F4Eu; // "NORV" on the wire
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 16;
constexpr uint32_t kMaxPayload = 4u * 1024u * 1024u; // larger than the largest configuration block

enum MsgType : uint16_t {
    kChallenge = 1,  // S->C on connect: blob server nonce
    kLogin = 2,      // C->S: str user, blob client nonce, blob mac, i32 connection type
    kLoginReply = 3, // S->C: i32 error, 12 x i32 login block, i32 keep-alive ms
    kPing = 4,       // either side; answered with kPong carrying the same sequence
    kPong = 5,
    kLogout = 6,           // C->S, no answer
    kConfigGet = 10,       // i32 command, i32 channel, i32 value
    kConfigSet = 11,       // i32 command, i32 channel, i32 value, blob data
    kPtz = 12,             // i32 channel, i32 command, blob 24-byte param, blob block, i32 flag
    kIoControl = 13,       // i32 command, blob value
    kTimeSync = 14,        // i64 seconds since 1970 (UTC)
    kMouseClick = 15,      // blob 12-byte click record
    kUpgrade = 16,         // str file name, i64 file size
    kUpgradeCheck = 17,    // -> reply blob description
    kUpgradeServer = 18,   // blob description
    kReply = 30,           // S->C answer to the request of the same sequence: i32 result, blob data
    kAlarm = 40,           // S->C push: i32 alarm type, blob one byte per channel or disk
    kUpgradeProgress = 41, // S->C push: i32 state, i32 current, i32 total
    kSearch = 50,          // service: str interface address, i32 SDK number
    kNetConfig = 51,       // service: blob 144-byte network block
    kCloud = 60,           // service: i32 operation, str token, then operation arguments
    kDdnsQuery = 70,       // service: str device identity
    // 100-199: the media plane (see PROTOCOL.md "Streams"). 100-139 streams, live view and talk;
    // 140-199 records, playback and download.
    kStreamOpen = 100,    // device conn: i32 kind, i32 channel, i32 stream, blob extra -> i32 stream id
    kStreamAttach = 101,  // new conn, first request: i32 stream id, blob client nonce, blob proof
    kStreamData = 102,    // stream conn S->C: i32 data type, blob bytes
    kStreamStatus = 103,  // stream conn S->C: i32 status (the device ends the stream after it)
    kStreamClose = 104,   // device conn: i32 stream id
    kStreamControl = 105, // device conn: i32 stream id, i32 code, i32 value
    kTalkData = 106,      // stream conn C->S: blob talk packet
};

// Kinds of kStreamOpen and codes of kStreamControl.
enum StreamKind : int32_t {
    kStreamLive = 1,
    kStreamTalk = 2
};
enum StreamControlCode : int32_t {
    kControlAudio = 1
}; // value 1 on, 0 off

struct Frame
{
    uint16_t type = 0;
    uint32_t seq = 0;
    std::vector<uint8_t> payload;
};

std::vector<uint8_t> EncodeFrame(uint16_t type, uint32_t seq, const std::vector<uint8_t>& payload);

// Incremental parser. Feed bytes as they arrive; Next() yields whole frames. Any malformed
// header puts the reader into a sticky error state: the owner must close the connection.
class FrameReader
{
public:
    enum Status {
        NeedMore,
        Ready,
        Error
    };
    explicit FrameReader(uint32_t maxPayload = kMaxPayload) : m_maxPayload(maxPayload) {}
    void Feed(const uint8_t* data, size_t len);
    Status Next(Frame& out);
    const std::string& ErrorText() const { return m_error; }
    size_t Buffered() const { return m_buf.size() - m_pos; }

private:
    std::vector<uint8_t> m_buf;
    size_t m_pos = 0;
    uint32_t m_maxPayload;
    std::string m_error;
};

} // namespace norvwire
