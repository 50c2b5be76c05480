#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <dlfcn.h>

// While it lives, the file system under a folder refuses file locks (ENOLCK), as a network file
// system without its lock service does. Needs the process started with the nolockfs library
// preloaded (the test's LD_PRELOAD); Available() says whether it was.
class CLockRefusal
{
public:
    static bool Available() { return dlsym(RTLD_DEFAULT, "lumora_nolockfs_loaded") != nullptr; }
    // The variable that names the folder to a process started with the library preloaded.
    static QByteArray Variable() { return "LUMORA_REFUSE_LOCKS_UNDER"; }

    explicit CLockRefusal(const QString& folder) { qputenv(Variable(), QDir(folder).canonicalPath().toLocal8Bit()); }
    ~CLockRefusal() { qunsetenv(Variable()); }
    CLockRefusal(const CLockRefusal&) = delete;
    CLockRefusal& operator=(const CLockRefusal&) = delete;
};
