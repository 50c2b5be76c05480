#pragma once
// One media stream of a login session on a connection of its own. The device connection opens it
// (the reply carries the stream id); a second connection to the device proves the session with
// StreamAttach and then carries the stream. Its reader thread delivers the data, so a slow
// consumer holds up only its own stream (the device then drops to the next key frame) and never
// the control replies or keep-alives of the session.
#include "clientconn.h"
#include "devicesession.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CStreamLink : public std::enable_shared_from_this<CStreamLink>
{
public:
    struct SHandlers
    {
        // Stream bytes as the device sent them; writable and valid during the call only.
        std::function<void(int dataType, uint8_t* data, int length)> onData;
        // The device or the network ended the stream (never after Close): the status the device
        // sent before ending it, or NORV_STREAM_LOST.
        std::function<void(int status)> onEnded;
        // Any other push on the stream connection (progress reports and the like).
        std::function<void(const norvwire::Frame&)> onPush;
    };

    // Sends openType with args on the device connection. The device answers result 1 with data
    // that starts with the i32 stream id (the bytes after it go to *replyData), or refuses with an
    // error value as result, which is returned in error (NORV_ERR_* of norvsdk.h).
    static std::shared_ptr<CStreamLink> Open(const std::shared_ptr<CDeviceSession>& session, uint16_t openType,
                                             const std::vector<uint8_t>& args, SHandlers handlers, int& error,
                                             std::vector<uint8_t>* replyData = nullptr);
    ~CStreamLink();
    CStreamLink(const CStreamLink&) = delete;
    CStreamLink& operator=(const CStreamLink&) = delete;

    int32_t StreamId() const { return m_streamId; }
    int LoginId() const;
    // A frame to the device on the stream connection (talk packets).
    bool Send(uint16_t type, const std::vector<uint8_t>& payload);
    // A request about this stream on the device connection: i32 stream id, then args.
    bool Request(uint16_t type, const std::vector<uint8_t>& args, int32_t& result, std::vector<uint8_t>& data);
    // kStreamControl(code, value); true when the device answered 1.
    bool Control(int32_t code, int32_t value);
    // Ends the stream: tells the device, closes the connection. No handler runs after it returns
    // (unless it is called from a handler, which then finishes its own call).
    void Close();
    bool Ended() const { return m_stopped.load(); }
    // The session went away: ends the connection as if the network had dropped it, so onEnded
    // reports NORV_STREAM_LOST from the stream's own thread.
    void Abort();

private:
    CStreamLink(std::shared_ptr<CDeviceSession> session, int32_t streamId, SHandlers handlers);
    void OnFrame(const norvwire::Frame& f);
    void OnClosed();

    std::weak_ptr<CDeviceSession> m_session;
    int m_loginId;
    int32_t m_streamId;
    SHandlers m_handlers;
    std::shared_ptr<norvwire::ClientConn> m_conn;
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_status{-1};
};
