#pragma once

#include <atomic>

// Hands everything a QThread did, to its very end, to the thread that joined it in a way
// ThreadSanitizer can see: Qt's join is invisible to it, and the thread still runs the slots on
// QThread::finished after run() returns. Arm() is the last thing run() does; it leaves a marker
// that Qt deletes when the thread finishes, after those slots. Joined() follows a successful wait.
class CThreadEndMark
{
public:
    void Arm();
    void Joined() const;

private:
    std::atomic<bool> m_ended{false};
};
