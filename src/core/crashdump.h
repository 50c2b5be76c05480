#pragma once

// Crash dump on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT): writes the
// dump file in the current working folder, then ends the process with the signal's
// default action. The handler uses only async-signal-safe calls.
//
// Dump text: a header line, the signal number and name, the faulting thread id, the
// fault address, the stack of the faulting thread (one frame a line), and the loaded
// modules (a copy of /proc/self/maps).

// Installs the handler for every thread of the process; fileName is kept (copied).
void InstallCrashHandler(const char* fileName = "Test.dmp");

// Gives the calling thread its own signal stack, so that the handler can still write the dump
// when that thread overflows its stack. Every thread the program starts calls it first; the
// stack is released when the thread ends. Keeps a signal stack the thread already has.
void InstallCrashStack();

// Writes a dump for the given signal to fileName now (also usable outside a handler).
void WriteCrashDump(const char* fileName, int signalNumber, const void* faultAddress);
