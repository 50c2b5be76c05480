#pragma once
// The process's resident memory in bytes, and the bytes it has read through system calls (0 where
// /proc cannot tell).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

inline uint64_t ResidentBytes()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long size = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%lu %lu", &size, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return uint64_t(resident) * uint64_t(::sysconf(_SC_PAGESIZE));
}

inline uint64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}
