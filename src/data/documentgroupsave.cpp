#include "data/documentgroupsave.h"

#include "core/privatefile.h"
#include "data/datafile.h"

#include <QFile>
#include <QFileInfo>

void CDocumentGroupSave::Add(const QString& path, Write write, Undo undo)
{
    Step step;
    step.path = path;
    step.write = std::move(write);
    step.undo = std::move(undo);
    m_steps.push_back(std::move(step));
}

bool CDocumentGroupSave::TakeOld(Step& step)
{
    const QFileInfo info(step.path);
    step.existed = info.exists() || info.isSymLink();
    step.old.clear();
    if (!step.existed)
        return true;
    if (!info.isFile())
        return false;
    QFile file(step.path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    step.old = file.readAll();
    // A short read would put back a cut file.
    return file.error() == QFileDevice::NoError && step.old.size() == file.size();
}

bool CDocumentGroupSave::PutBack(const Step& step)
{
    if (!step.existed) {
        if (!QFile::exists(step.path))
            return true;
        if (!QFile::remove(step.path))
            return false;
        // Gone for good: a power cut must not bring back the file of a group that was not saved.
        CPrivateFile::SyncFolderOf(step.path);
        return true;
    }
    return CDataFile::WritePrivate(step.path, step.old.constData(), step.old.size());
}

bool CDocumentGroupSave::Run()
{
    m_failed.clear();
    m_notPutBack.clear();
    size_t done = 0;
    for (; done < m_steps.size(); ++done) {
        Step& step = m_steps[done];
        // A file that cannot be read cannot be put back: it is not replaced either.
        if (!TakeOld(step) || !step.write || !step.write())
            break;
    }
    if (done == m_steps.size())
        return true;
    m_failed = m_steps[done].path;
    while (done > 0) {
        const Step& step = m_steps[--done];
        if (!PutBack(step)) {
            m_notPutBack << step.path;
            continue; // its document in memory stays with the new content, as its file
        }
        if (step.undo)
            step.undo();
    }
    return false;
}
