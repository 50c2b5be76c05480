#pragma once
// Shared by the document fuzz targets: a private run-time tree whose data folder the settings
// object uses, file helpers, and the checks every document must pass: whatever a load accepted,
// the save writes a file that parses, prints back to itself, and loads to the same content.

#include "core/appcontext.h"
#include "data/xmldocfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <tinyxml2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzzdoc {

inline void Quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::abort();
    }
}

// The data folder of the run ("<tmp>/Organization", the program folder "<tmp>/bin").
inline const QString& Folder()
{
    static QString folder = [] {
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        qInstallMessageHandler(Quiet); // warnings about damaged input are expected by the thousand
        static QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        QDir(root.path()).mkpath(QStringLiteral("Organization"));
        CAppContext::SetProgramFolder(root.path() + QStringLiteral("/bin"));
        const QString data = QDir(root.path()).absoluteFilePath(QStringLiteral("Organization"));
        CAppContext::GetInstance()->strDataFolder = data;
        return data;
    }();
    return folder;
}

// Empties the data folder (copies of damaged inputs would pile up) and writes the input as name.
inline QString Write(const char* name, const uint8_t* data, size_t size)
{
    const QString folder = Folder();
    for (const QString& f : QDir(folder).entryList(QDir::Files))
        QFile::remove(folder + QLatin1Char('/') + f);
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

inline QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

[[noreturn]] inline void Fail(const char* what, const QByteArray& detail = QByteArray())
{
    std::fprintf(stderr, "document fuzz check failed: %s\n%s\n", what, detail.constData());
    std::abort();
}

// A saved file parses and prints back to itself.
inline void CheckStable(const QByteArray& saved)
{
    tinyxml2::XMLDocument doc;
    if (doc.Parse(saved.constData(), size_t(saved.size())) != tinyxml2::XML_SUCCESS)
        Fail("the saved file does not parse", saved);
    if (CXmlDocFile::Print(doc) != saved)
        Fail("the saved file does not print back to itself", saved);
}

// The round every document with a load and a save passes: load the input, save, check the saved
// file, load it again, compare the content, save again: the same bytes.
// load(path) -> true when the document took the file; save(path) -> result code (0 success);
// content() -> a text of what was loaded.
template <class Doc, class Load, class Save, class Content>
void RoundTrip(const char* name, const uint8_t* data, size_t size, Load load, Save save, Content content)
{
    const QString path = Write(name, data, size);
    QByteArray first;
    QByteArray saved;
    {
        Doc doc;
        if (!load(doc, path))
            return;
        first = content(doc);
        if (save(doc, path) != 0)
            Fail("a document that loaded cannot be saved", first);
        saved = Read(path);
    }
    CheckStable(saved);
    Doc again;
    if (!load(again, path))
        Fail("the saved file does not load", saved);
    if (content(again) != first)
        Fail("the saved file loads to other content", first + "\n----\n" + content(again) + "\n----\n" + saved);
    if (save(again, path) != 0 || Read(path) != saved)
        Fail("a second save writes other bytes", saved + "\n----\n" + Read(path));
}

} // namespace fuzzdoc
