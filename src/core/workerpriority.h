#pragma once

// Threads that do bulk work in the background (picture conversion; the player decodes likewise) run
// below the GUI thread, so on a busy machine the windows keep answering and the bulk work waits a
// little instead. Qt's thread priorities change nothing under Linux's default scheduling policy (its
// only level that does, idle, lets a busy machine starve the thread), so the thread's own nice
// value is raised instead; that needs no privilege.
class CWorkerPriority
{
public:
    // How much nicer than the GUI thread a worker runs: a third of its share of a contended processor.
    static constexpr int kNiceStep = 5;

    // Raises the calling thread's nice value by kNiceStep (to at most 19), once per thread; threads it
    // starts later inherit the value. False where the system refused.
    static bool LowerCallingThread();

    // The calling thread's nice value.
    static int CallingThreadNice();
};
