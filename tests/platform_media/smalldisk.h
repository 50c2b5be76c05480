#pragma once
// A small disk of its own for a test that fills one: a tmpfs mounted on a folder, taken down with
// the fixture. Mounting needs root; Reason() says why there is no disk otherwise.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

class CSmallDisk
{
public:
    CSmallDisk(const std::string& folder, int kilobytes) : m_folder(folder)
    {
        if (geteuid() != 0) {
            m_reason = "a small disk of its own needs root to mount (the CI runs as root)";
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const std::string options = "size=" + std::to_string(kilobytes) + "k";
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            m_reason = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~CSmallDisk()
    {
        if (m_mounted)
            umount2(m_folder.c_str(), MNT_DETACH);
    }
    CSmallDisk(const CSmallDisk&) = delete;
    CSmallDisk& operator=(const CSmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    // Fills the disk with a file of kilobytes, so what is written next fills it soon.
    bool Fill(int kilobytes) const
    {
        std::ofstream filler(m_folder + "/filler", std::ios::binary);
        const std::string block(1024, 'f');
        for (int i = 0; i < kilobytes && filler; ++i)
            filler.write(block.data(), std::streamsize(block.size()));
        return bool(filler.flush());
    }
    const std::string& Reason() const { return m_reason; }

private:
    std::string m_folder;
    std::string m_reason;
    bool m_mounted = false;
};
