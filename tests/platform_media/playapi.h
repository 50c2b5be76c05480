#pragma once
// The player SDK stand-in loaded the way the client loads it: dlopen from the SDK folder and every
// entry point looked up by name.
#include "playsdk.h"

#include <QString>

#include <dlfcn.h>

struct SPlayApi
{
    void* handle = nullptr;
#define PLAYAPI_FN(name) decltype(&::PlayApi_##name) name = nullptr;
#include "playapilist.h"
#undef PLAYAPI_FN

    static QString LibraryPath()
    {
        return qEnvironmentVariable("LUMORA_DIST") + QStringLiteral("/bin/SDK/libplaysdk.so");
    }

    // False with the missing names in *missing when an entry point does not resolve.
    bool Load(QString* missing)
    {
        handle = dlopen(LibraryPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            *missing = QString::fromLocal8Bit(dlerror());
            return false;
        }
#define PLAYAPI_FN(name)                                                                                               \
    name = reinterpret_cast<decltype(name)>(dlsym(handle, "PlayApi_" #name));                                          \
    if (!name)                                                                                                         \
        *missing += QStringLiteral(" PlayApi_" #name);
#include "playapilist.h"
#undef PLAYAPI_FN
        return missing->isEmpty();
    }
};
