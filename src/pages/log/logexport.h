#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// The log page's export file: a flat copy of the result table, one "loginfo" element per row
// under the root "Loginfo", one attribute per column named after the column's header text.
// The table is copied on the GUI thread (Snapshot) and the file is built and written from the
// copy on any thread, so a search started meanwhile cannot change what is written.
class CLogExport
{
public:
    enum Result {
        kNoFileName = 0,
        kWritten = 1,
        kWriteFailed = 2,
    };

    struct Snapshot
    {
        QStringList headers;
        QVector<QStringList> rows; // cell texts, one list per row in table order
    };

    // Header texts are not always XML names (blanks, a leading digit, equal texts): each is turned
    // into one (characters outside a name become "_") and a repeated name gets "_2", "_3" ... so no
    // column is lost and the document stays well-formed.
    static QStringList AttributeNames(const QStringList& headers);
    // The file name an export suggests: the log's kind and the searched time range,
    // "Operation log 20240301_0800-20240301_0900.xml", made safe for one folder.
    static QString SuggestedName(const QString& kind, const QDateTime& from, const QDateTime& to);
    static QByteArray Document(const Snapshot& snapshot);
    // Writes the document through a temporary file that replaces `path` only once complete.
    static Result Write(const QString& path, const Snapshot& snapshot);
};
