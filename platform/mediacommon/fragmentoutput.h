#pragma once
// An output for a muxer whose bytes reach the disk in whole blocks: what the muxer writes is held
// in memory until Commit, which hands it to the system in one write. A kill between writes never
// cuts a block, and a block the disk cannot take is cut off again (ftruncate needs no space), so
// the file always ends where the last whole block ends. Writes back into what is already on disk
// (a muxer mending a size) go there in place.
#include <cstdint>
#include <string>
#include <vector>

struct AVIOContext;

class CFragmentOutput
{
public:
    CFragmentOutput() = default;
    ~CFragmentOutput();
    CFragmentOutput(const CFragmentOutput&) = delete;
    CFragmentOutput& operator=(const CFragmentOutput&) = delete;

    bool Open(const std::string& path, std::string* error);
    // The muxer's output; owned here.
    AVIOContext* Io() const { return m_io; }
    // Writes what is held in one block. False, with the reason, when it did not all reach the
    // disk: the file is cut back to the last whole block and nothing more is written.
    bool Commit(std::string* error);
    // Drops what is held and closes the file.
    void Close();

    // The largest block held, for tests that bound what a writer keeps.
    size_t LargestHeld() const { return m_largestHeld; }

private:
    static int WriteCallback(void* opaque, uint8_t* data, int size);
    static int64_t SeekCallback(void* opaque, int64_t offset, int whence);
    int Take(const uint8_t* data, int size);

    int m_fd = -1;
    AVIOContext* m_io = nullptr;
    uint64_t m_committed = 0;    // bytes on disk
    uint64_t m_pos = 0;          // where the muxer writes next
    std::vector<uint8_t> m_held; // the bytes from m_committed on
    size_t m_largestHeld = 0;
    bool m_failed = false;
};
