#pragma once

#include <QString>

#include <dlfcn.h>

// Finding, loading and calling the SDK libraries the client loads at run time.
// Library paths come from a file anyone can edit, so they are confined to the folder the file
// names them in: a relative path without "..", which (after symlinks) still lies inside it.
class CSdkLibrary
{
public:
    // The absolute path of `relative` inside `folder`, or an empty text (and *error) when the text
    // is empty, absolute, holds a ".." step, or (when it exists) resolves to a place outside the
    // folder. `allowFolderItself` accepts "." (a folder entry may name the SDK folder itself).
    static QString ResolveInside(const QString& folder, const QString& relative, QString* error,
                                 bool allowFolderItself = false);

    // dlopen of an absolute path; null (and *error) when it cannot be loaded. The working
    // directory is not changed: a library finds its own dependencies through its $ORIGIN rpath.
    // Libraries stay loaded for the life of the process.
    static void* Open(const QString& absolutePath, QString* error);

    // Looks `name` up in `library` at the moment of the call and calls it with the arguments
    // unchanged. A null library or a missing entry point gives `fallback` without any call.
    template <typename R, typename... Args>
    static R Call(void* library, const char* name, R fallback, Args... args)
    {
        if (!library)
            return fallback;
        void* symbol = dlsym(library, name);
        if (!symbol)
            return fallback;
        using Fn = R (*)(Args...);
        return reinterpret_cast<Fn>(symbol)(args...);
    }

    // The same for entry points without a result; false when nothing was called.
    template <typename... Args>
    static bool CallVoid(void* library, const char* name, Args... args)
    {
        if (!library)
            return false;
        void* symbol = dlsym(library, name);
        if (!symbol)
            return false;
        using Fn = void (*)(Args...);
        reinterpret_cast<Fn>(symbol)(args...);
        return true;
    }
};
