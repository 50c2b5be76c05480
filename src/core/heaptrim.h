#pragma once

// The heap against threads that come and go. Every live window decodes on a thread of its own and
// a device's return starts a new set; the allocator gave new threads arenas of their own and kept
// what they freed there, so each drop and return left megabytes resident (a soak of 50 returns
// kept 25-30 MB with the allocator's default, about 2 MB with one arena).
class CHeapTrim
{
public:
    // One arena for the whole process: memory freed by threads that ended is found again by the
    // next ones (each thread keeps its own small cache in front of it). Call first thing in main,
    // before any thread starts.
    static void LimitArenas();
    // Gives the heap's free pages back to the system. Call where a batch of threads has just
    // ended; it costs a few milliseconds.
    static void Release();

    static constexpr int kArenas = 1;
};
