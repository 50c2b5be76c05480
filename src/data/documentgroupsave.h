#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Saves documents that are read together as one: either every file gets its new content or every
// file keeps its old one. Each step writes one file; when a step fails, the files of the steps
// before it are put back to their exact old bytes (removed when there was none) and their undo
// runs, latest first, so what is in memory matches the disk again.
class CDocumentGroupSave
{
public:
    using Write = std::function<bool()>;
    using Undo = std::function<void()>;

    // write writes path and answers whether it did; one that fails leaves its document, in memory
    // and on disk, as it was. undo (optional) puts the document in memory back once its file holds
    // the old content again.
    void Add(const QString& path, Write write, Undo undo = {});

    // Runs the steps in order; true when every file was written.
    bool Run();

    // The file whose write failed (empty after a run that wrote all).
    QString FailedPath() const { return m_failed; }
    // Files written before the failure that could not be put back: they hold the new content
    // while the others hold the old.
    QStringList NotPutBack() const { return m_notPutBack; }

private:
    struct Step
    {
        QString path;
        Write write;
        Undo undo;
        bool existed = false;
        QByteArray old;
    };
    // Takes the file's bytes as they are now; false when it exists but cannot be read (it could
    // not be put back).
    static bool TakeOld(Step& step);
    static bool PutBack(const Step& step);

    std::vector<Step> m_steps;
    QString m_failed;
    QStringList m_notPutBack;
};
