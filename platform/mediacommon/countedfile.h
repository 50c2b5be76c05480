#pragma once
// A file read by positioned reads, each counted: what a read of a recording's headers cost.
// Only regular files are opened, and without blocking, so a pipe in a recording's place never
// holds a reader.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a read cost: bytes read from the file, the largest buffer it held, and the most frame
// headers it kept in view at once.
struct SLengthReadCost
{
    uint64_t bytesRead = 0;
    size_t largestBuffer = 0;
    int reads = 0;
    size_t headersHeld = 0;
};

class CCountedFile
{
public:
    CCountedFile() = default;
    ~CCountedFile();
    CCountedFile(const CCountedFile&) = delete;
    CCountedFile& operator=(const CCountedFile&) = delete;

    bool Open(const std::string& path, std::string* error);
    // Reads through fd (closed with this) up to size.
    void Adopt(int fd, uint64_t size);

    uint64_t Size() const { return m_size; }
    int Fd() const { return m_fd; }

    // n bytes at `at`, fewer only at the file's end.
    bool Read(uint64_t at, size_t n, std::vector<uint8_t>& out);
    // Exactly n bytes at `at`.
    bool ReadExact(uint64_t at, size_t n, uint8_t* out);

    SLengthReadCost cost;
    // Reads fail once this many bytes are read in all: a walk's bound on what it may cost.
    uint64_t readLimit = UINT64_MAX;

    // While alive, reads of this thread fail once *stop is set: a long read stops with the work
    // that asked for it (a scan of the record folders at the close). Who reads then judges
    // nothing by what it read (ReadsStopped).
    class StopScope
    {
    public:
        explicit StopScope(const std::atomic<bool>* stop);
        ~StopScope();
        StopScope(const StopScope&) = delete;
        StopScope& operator=(const StopScope&) = delete;

    private:
        const std::atomic<bool>* m_before;
    };
    static bool ReadsStopped();

private:
    int m_fd = -1;
    uint64_t m_size = 0;
    std::vector<uint8_t> m_small;
};
