#pragma once

// Threads that do bulk work in the background (picture conversion, the player's decoding) run
// below the GUI thread, so on a busy machine the windows keep answering and the bulk work waits a
// little instead. Qt's thread priorities change nothing under Linux's default scheduling policy (its
// only level that does, idle, lets a busy machine starve the thread), so the thread's own nice
// value is raised instead; that needs no privilege. Every worker gets the same value, counted from
// the GUI thread's, whichever thread started it: a worker started by another worker does not sink
// further.
class CWorkerPriority
{
public:
    // How much nicer than the GUI thread a worker runs: a third of its share of a contended processor.
    static constexpr int kNiceStep = 5;

    // The nice value of every worker: the GUI (main) thread's plus kNiceStep, at most 19.
    static int WorkerNice();

    // Sets the calling thread's nice value to WorkerNice(), unless it is that nice already or nicer
    // (a thread cannot take back priority without privilege); looked at once per thread. Threads it
    // starts later inherit the value. False where the system refused.
    static bool LowerCallingThread();

    // The calling thread's nice value.
    static int CallingThreadNice();
};
