#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class CAppContext;
class COrganizationData;

// What runs on devices and ends with their session: local recordings, the voice talk, remote
// playbacks, downloads and the running tour's windows, each named for the operator. Every road
// that logs a device out (or out and in again), restarts it or deletes it asks with it, from
// whichever page, and so do the close, restart and user switch of the program; no widget is
// needed to gather it.
class CDeviceWork
{
public:
    struct Sources
    {
        COrganizationData* store = nullptr; // default: the process-wide store
        CAppContext* context = nullptr;     // default: the process-wide context
        // The device's downloads that a log out or restart breaks off, or with deleted those its
        // delete stops for good, one line each; none without it.
        std::function<QStringList(int deviceId, bool deleted)> downloads;
        // Every download not finished, one line each: what the program's end leaves unfinished.
        std::function<QStringList()> unfinishedDownloads;
    };

    // resumes: the devices log in again later (a log out, a restart, a login that changes), so
    // their downloads and tour windows come back; otherwise they are deleted.
    static CDeviceWork Of(const QVector<int>& deviceIds, const Sources& sources, bool resumes);
    // What ends when the program closes, restarts or switches user: the work of every device,
    // every download not finished and the running tour.
    static CDeviceWork OfProgram(const Sources& sources);
    // Of(), then Confirm().
    static bool ConfirmEnding(const QVector<int>& deviceIds, const Sources& sources, const QString& lead,
                              bool askAlways, bool resumes, const std::function<bool(const QString&)>& ask);

    bool IsEmpty() const;
    // The lead (translated already) followed by what ends, each kind under its heading.
    QString Question(const QString& lead) const;
    // True when the road may go on: OK to the question, or nothing runs and the road asks nothing
    // of its own (askAlways false). Cancel keeps everything as it is.
    bool Confirm(const QString& lead, bool askAlways, const std::function<bool(const QString&)>& ask) const;

    QStringList recordings; // channel titles
    QStringList talks;      // device titles (one talk runs at a time)
    QStringList playbacks;  // channel titles of the playback windows
    QStringList downloads;
    QString tour;            // the running tour's plan name, when it shows one of the devices
    QStringList tourWindows; // channel titles the tour shows of them
    // Log out and Restart only break the downloads off: they start again once the device is logged
    // in, and the tour's windows play again. A delete ends them.
    bool downloadsResume = false;
    // The program ends: the tour stops whatever it shows (named alone), the downloads stay
    // unfinished and what they wrote stays in partFolder.
    bool programEnds = false;
    bool tourRuns = false;
    QString partFolder;
};
