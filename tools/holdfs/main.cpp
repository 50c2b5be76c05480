// holdfs: a folder over FUSE that mirrors another folder and can be told to hold every call, as a
// share does when its server stops answering. Tests use it to show that a held folder holds only
// its own work.
//
//   holdfs <backing folder> <mount point> [-f] [-o options]
//
// SIGUSR1 holds every call made from then on (and those already waiting stay held); SIGUSR2 lets
// them all go. A hold lets go by itself after HOLDFS_LIMIT seconds (120 unless set), so a test that
// dies never leaves a folder that holds for ever. Each hold and release is written to standard
// error, with the number of calls it held.

#define FUSE_USE_VERSION 35

#include <fuse3/fuse.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

std::string g_backing;
std::mutex g_mutex;
std::condition_variable g_changed;
bool g_held = false;
std::chrono::steady_clock::time_point g_heldSince;
long g_heldCalls = 0;
int g_limitSeconds = 120;

std::string Real(const char* path)
{
    return g_backing + path;
}

// Every call passes here first: while the folder is held it waits, bounded by the hold's limit.
void Gate()
{
    std::unique_lock<std::mutex> lock(g_mutex);
    if (!g_held)
        return;
    ++g_heldCalls;
    const auto until = g_heldSince + std::chrono::seconds(g_limitSeconds);
    g_changed.wait_until(lock, until, [] { return !g_held; });
    if (g_held && std::chrono::steady_clock::now() >= until) {
        g_held = false;
        std::fprintf(stderr, "holdfs: the hold ended by its limit of %d s\n", g_limitSeconds);
        g_changed.notify_all();
    }
}

int Err(int result)
{
    return result < 0 ? -errno : result;
}

int DoGetattr(const char* path, struct stat* st, fuse_file_info* fi)
{
    Gate();
    if (fi)
        return Err(fstat(static_cast<int>(fi->fh), st));
    return Err(lstat(Real(path).c_str(), st));
}

int DoAccess(const char* path, int mask)
{
    Gate();
    return Err(access(Real(path).c_str(), mask));
}

int DoReadlink(const char* path, char* buf, size_t size)
{
    Gate();
    const ssize_t n = readlink(Real(path).c_str(), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

int DoReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    Gate();
    DIR* dir = opendir(Real(path).c_str());
    if (!dir)
        return -errno;
    while (dirent* entry = readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buf, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)))
            break;
    }
    closedir(dir);
    return 0;
}

int DoMknod(const char* path, mode_t mode, dev_t rdev)
{
    Gate();
    return Err(mknod(Real(path).c_str(), mode, rdev));
}

int DoMkdir(const char* path, mode_t mode)
{
    Gate();
    return Err(mkdir(Real(path).c_str(), mode));
}

int DoUnlink(const char* path)
{
    Gate();
    return Err(unlink(Real(path).c_str()));
}

int DoRmdir(const char* path)
{
    Gate();
    return Err(rmdir(Real(path).c_str()));
}

int DoSymlink(const char* target, const char* path)
{
    Gate();
    return Err(symlink(target, Real(path).c_str()));
}

int DoRename(const char* from, const char* to, unsigned int flags)
{
    Gate();
    return Err(renameat2(AT_FDCWD, Real(from).c_str(), AT_FDCWD, Real(to).c_str(), flags));
}

int DoLink(const char* from, const char* to)
{
    Gate();
    return Err(link(Real(from).c_str(), Real(to).c_str()));
}

int DoChmod(const char* path, mode_t mode, fuse_file_info* fi)
{
    Gate();
    if (fi)
        return Err(fchmod(static_cast<int>(fi->fh), mode));
    return Err(chmod(Real(path).c_str(), mode));
}

int DoChown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi)
{
    Gate();
    if (fi)
        return Err(fchown(static_cast<int>(fi->fh), uid, gid));
    return Err(lchown(Real(path).c_str(), uid, gid));
}

int DoTruncate(const char* path, off_t size, fuse_file_info* fi)
{
    Gate();
    if (fi)
        return Err(ftruncate(static_cast<int>(fi->fh), size));
    return Err(truncate(Real(path).c_str(), size));
}

int DoUtimens(const char* path, const timespec tv[2], fuse_file_info* fi)
{
    Gate();
    if (fi)
        return Err(futimens(static_cast<int>(fi->fh), tv));
    return Err(utimensat(AT_FDCWD, Real(path).c_str(), tv, AT_SYMLINK_NOFOLLOW));
}

int DoCreate(const char* path, mode_t mode, fuse_file_info* fi)
{
    Gate();
    const int fd = open(Real(path).c_str(), fi->flags, mode);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int DoOpen(const char* path, fuse_file_info* fi)
{
    Gate();
    const int fd = open(Real(path).c_str(), fi->flags);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int DoRead(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    Gate();
    const ssize_t n = pread(static_cast<int>(fi->fh), buf, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int DoWrite(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    Gate();
    const ssize_t n = pwrite(static_cast<int>(fi->fh), buf, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int DoStatfs(const char* path, struct statvfs* st)
{
    Gate();
    return Err(statvfs(Real(path).c_str(), st));
}

int DoFlush(const char*, fuse_file_info*)
{
    Gate();
    return 0;
}

int DoRelease(const char*, fuse_file_info* fi)
{
    // The kernel does not wait for a release; holding it would only leak the descriptor's close.
    Gate();
    close(static_cast<int>(fi->fh));
    return 0;
}

int DoFsync(const char*, int dataOnly, fuse_file_info* fi)
{
    Gate();
    const int fd = static_cast<int>(fi->fh);
    return Err(dataOnly ? fdatasync(fd) : fsync(fd));
}

void* DoInit(fuse_conn_info*, fuse_config* config)
{
    // Every call must reach us so that a hold holds it: no cached attributes, entries or pages.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->direct_io = 1;
    config->use_ino = 1;
    return nullptr;
}

// SIGUSR1 and SIGUSR2 are blocked in every thread and taken here, where a lock may be held.
void WatchSignals(sigset_t signals)
{
    for (;;) {
        int number = 0;
        if (sigwait(&signals, &number) != 0)
            continue;
        std::lock_guard<std::mutex> lock(g_mutex);
        if (number == SIGUSR1 && !g_held) {
            g_held = true;
            g_heldSince = std::chrono::steady_clock::now();
            g_heldCalls = 0;
            std::fprintf(stderr, "holdfs: holding every call\n");
        } else if (number == SIGUSR2 && g_held) {
            g_held = false;
            std::fprintf(stderr, "holdfs: released after holding %ld calls\n", g_heldCalls);
            g_changed.notify_all();
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: holdfs <backing folder> <mount point> [fuse options]\n");
        return 2;
    }
    char resolved[PATH_MAX];
    if (!realpath(argv[1], resolved)) {
        std::fprintf(stderr, "holdfs: %s: %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    g_backing = resolved;
    if (const char* limit = std::getenv("HOLDFS_LIMIT")) {
        const int value = std::atoi(limit);
        if (value > 0)
            g_limitSeconds = value;
    }

    // Blocked before any thread starts, so FUSE's workers inherit the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(WatchSignals, signals).detach();

    fuse_operations ops {};
    ops.getattr = DoGetattr;
    ops.access = DoAccess;
    ops.readlink = DoReadlink;
    ops.readdir = DoReaddir;
    ops.mknod = DoMknod;
    ops.mkdir = DoMkdir;
    ops.unlink = DoUnlink;
    ops.rmdir = DoRmdir;
    ops.symlink = DoSymlink;
    ops.rename = DoRename;
    ops.link = DoLink;
    ops.chmod = DoChmod;
    ops.chown = DoChown;
    ops.truncate = DoTruncate;
    ops.utimens = DoUtimens;
    ops.create = DoCreate;
    ops.open = DoOpen;
    ops.read = DoRead;
    ops.write = DoWrite;
    ops.statfs = DoStatfs;
    ops.flush = DoFlush;
    ops.release = DoRelease;
    ops.fsync = DoFsync;
    ops.init = DoInit;

    // fuse_main takes the mount point and options; the backing folder is ours.
    std::string program = argv[0];
    char* args[64];
    int count = 0;
    args[count++] = program.data();
    for (int i = 2; i < argc && count < 63; ++i)
        args[count++] = argv[i];
    args[count] = nullptr;
    return fuse_main(count, args, &ops, nullptr);
}
