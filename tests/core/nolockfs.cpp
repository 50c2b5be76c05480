// Preloaded into a test process (LD_PRELOAD): the file system under the folder named by
// LUMORA_REFUSE_LOCKS_UNDER refuses file locks as a network file system without its lock service
// does, with ENOLCK, for record locks (fcntl) and whole-file locks (flock) alike. Without that
// variable every call goes to the C library unchanged.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

extern "C" {
// Looked up by the tests to tell whether the refusal can be had in this process.
__attribute__((visibility("default"))) int lumora_nolockfs_loaded = 1;
}

namespace {

bool Refused(int fd)
{
    const char* under = std::getenv("LUMORA_REFUSE_LOCKS_UNDER");
    if (!under || !*under)
        return false;
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = 0;
    const size_t len = std::strlen(under);
    return std::strncmp(path, under, len) == 0 && (path[len] == '/' || path[len] == 0);
}

bool IsLock(int cmd)
{
    return cmd == F_SETLK || cmd == F_SETLKW || cmd == F_GETLK || cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW
        || cmd == F_OFD_GETLK;
}

int Forward(int fd, int cmd, void* arg)
{
    using Fcntl = int (*)(int, int, ...);
    static const Fcntl real = reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, "fcntl64"));
    if (IsLock(cmd) && Refused(fd)) {
        errno = ENOLCK;
        return -1;
    }
    return real(fd, cmd, arg);
}

} // namespace

// The third argument, when there is one, is an int or a pointer: passed on as read.
extern "C" __attribute__((visibility("default"))) int fcntl(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    const int result = Forward(fd, cmd, va_arg(ap, void*));
    va_end(ap);
    return result;
}

extern "C" __attribute__((visibility("default"))) int fcntl64(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    const int result = Forward(fd, cmd, va_arg(ap, void*));
    va_end(ap);
    return result;
}

extern "C" __attribute__((visibility("default"))) int flock(int fd, int operation)
{
    using Flock = int (*)(int, int);
    static const Flock real = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    if (Refused(fd)) {
        errno = ENOLCK;
        return -1;
    }
    return real(fd, operation);
}
