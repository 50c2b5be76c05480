#pragma once

#include "data/operationrow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The file that keeps operation records the log database refused ("ProcessInfo.waiting"), read and
// written here only. JSON text: a first line with the journal's token and the tokens of the journals
// it took in, then one record per line, then the closing line. A journal is never written empty (one
// with nothing to keep is removed), so an empty file is damage. A file cut short or damaged keeps
// the whole records of its readable lines: with the token line readable they can be told as taken
// by the database or not, and are read; without it none are.
class COperationJournal
{
public:
    struct Row
    {
        OperationRow row;
        bool saved = false; // data.xml holds the change (or there is none)
        QString from;       // the token of the journal it was first read from; empty: this one
    };
    struct Content
    {
        QString token;
        QStringList loaded; // journals read at a start whose records this one carries on
        QVector<Row> rows;
    };
    enum class State {
        Missing,
        Whole,
        Damaged,  // empty, cut short or not a journal; content holds what could be read
        Unopened, // there, but it cannot be opened now (a folder, held by another program): not damage
    };
    struct Reading
    {
        State state = State::Missing;
        Content content;
        QString why; // what is wrong with a damaged or unopened file
    };

    static Reading Read(const QString& path);
    static QByteArray Text(const Content& content);
    // Replaces the file whole (through a temporary file); false with the reason when it could not.
    // bytes: the size written.
    static bool Write(const QString& path, const Content& content, QString* error = nullptr, qint64* bytes = nullptr);
    // Adds rows at the end of the whole journal at path that carries token, in place: the closing
    // line is written again after them, so the file stays one the reader takes whole, and a kill
    // midway leaves every earlier record readable. Not synced (CPrivateFile::Sync). False, the file
    // as it was or cut after its last whole record, when it is not that journal or the write failed.
    static bool Append(const QString& path, const QString& token, const QVector<Row>& rows, QString* error = nullptr,
                       qint64* bytes = nullptr);
};
