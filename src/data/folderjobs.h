#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Where a job that touches a folder runs, off the caller's thread: on the recording index's lanes
// while there is an index (its database connection goes with each thread), else on lanes of the
// process's own, never ended, so that a folder that does not answer never holds the program's
// end. The jobs of one folder run in order; a folder that does not answer holds only its own.
class CFolderJobs
{
public:
    // folder: the folder the job touches; empty for one that touches none (the index only).
    static void Post(const QString& folder, std::function<void()> job);
    // What a job posted now for folder would wait for (CJobLanes::Holding), as folders.
    static QStringList Holding(const QString& folder);
};
