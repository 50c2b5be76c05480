/*
 * Writes operation records as JSON laid out in lines and reads them back, even from a file that
 * was cut short. Write replaces the file with what Text builds, while Append extends it in place
 * after checking its head and tail. Read tries the file as one JSON document first and falls back
 * to single lines. All of them rely on the same layout, so a change in Text must be matched in
 * Append and Read.
 */
#include "data/operationjournal.h"

#include "data/datafile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Times and pending ids travel as doubles, exact for whole numbers up to 2 to the power 53. The
// key is binary and goes as Base64.
QJsonObject RowObject(const COperationJournal::Row& j)
{
    const OperationRow& r = j.row;
    QJsonObject o{{QStringLiteral("user"), r.user},
                  {QStringLiteral("time"), double(r.time)},
                  {QStringLiteral("text"), r.description},
                  {QStringLiteral("check"), r.check},
                  {QStringLiteral("device"), r.deviceId},
                  {QStringLiteral("key"), QString::fromLatin1(r.key.toBase64())},
                  {QStringLiteral("pending"), double(r.pendingId)},
                  {QStringLiteral("saved"), j.saved}};
    if (!j.from.isEmpty())
        o.insert(QStringLiteral("from"), j.from);
    return o;
}

// A record line: an object with its text; anything else is not one.
bool RowOf(const QJsonObject& o, COperationJournal::Row* out)
{
    // Only text and time are required. Other missing fields read as empty, 0 or false, so a record
    // without "saved" counts as not saved.
    if (!o.value(QStringLiteral("text")).isString() || !o.value(QStringLiteral("time")).isDouble())
        return false;
    OperationRow& r = out->row;
    r.user = o.value(QStringLiteral("user")).toString();
    r.time = qint64(o.value(QStringLiteral("time")).toDouble());
    r.description = o.value(QStringLiteral("text")).toString();
    r.check = o.value(QStringLiteral("check")).toInt();
    r.deviceId = o.value(QStringLiteral("device")).toInt();
    r.key = QByteArray::fromBase64(o.value(QStringLiteral("key")).toString().toLatin1());
    r.pendingId = qint64(o.value(QStringLiteral("pending")).toDouble());
    out->saved = o.value(QStringLiteral("saved")).toBool();
    out->from = o.value(QStringLiteral("from")).toString();
    return true;
}

void ReadTop(const QJsonObject& top, COperationJournal::Content* c)
{
    c->token = top.value(QStringLiteral("token")).toString();
    for (const QJsonValue& v : top.value(QStringLiteral("loaded")).toArray())
        c->loaded << v.toString();
}

QByteArray Compact(const QJsonValue& v)
{
    // A lone value has no document of its own: written in an array, the brackets cut off.
    const QByteArray text = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // For the text ab the array is written as ["ab"]; without its first and last byte "ab"
    // remains, quotes included.
    return text.mid(1, text.size() - 2);
}

} // namespace

QByteArray COperationJournal::Text(const Content& c)
{
    // The token first and each record on its own line: a file cut short keeps what it can tell.
    QByteArray text = "{\"token\":" + Compact(c.token) + ",\"loaded\":" + Compact(QJsonArray::fromStringList(c.loaded))
        + ",\"rows\":[\n";
    for (int i = 0; i < c.rows.size(); ++i)
        text += QJsonDocument(RowObject(c.rows[i])).toJson(QJsonDocument::Compact)
            + (i + 1 < c.rows.size() ? ",\n" : "\n");
    return text + "]}\n";
}

bool COperationJournal::Write(const QString& path, const Content& content, QString* error, qint64* bytes)
{
    const QByteArray text = Text(content);
    if (bytes)
        *bytes = text.size();
    return CDataFile::WritePrivate(path, text.constData(), text.size(), error);
}

bool COperationJournal::Append(const QString& path, const QString& token, const QVector<Row>& rows, QString* error,
                               qint64* bytes)
{
    static const QByteArray kEnd = "\n]}\n";
    QString why;
    QFile file(path);
    // With nothing to add the call succeeds before the file or its token is looked at.
    if (rows.isEmpty())
        return true;
    // Opening for reading and writing would create a missing file, so its existence is checked
    // first.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadWrite)) {
        why = file.errorString();
    } else {
        // The head names the journal: records of another one never join it.
        const QByteArray head = file.readLine(64 * 1024);
        // The first line stops inside the open rows array; adding ]} makes it a complete document
        // with no rows, from which the token can be read.
        const QJsonDocument top = QJsonDocument::fromJson(head.trimmed() + "]}");
        const qint64 size = file.size();
        QByteArray tail;
        if (size > kEnd.size() && file.seek(size - kEnd.size()))
            tail = file.read(kEnd.size());
        // A file that was cut short fails the tail check, so no record is added behind a torn one.
        if (!top.isObject() || top.object().value(QStringLiteral("token")).toString() != token || tail != kEnd) {
            why = QStringLiteral("not the journal written last");
        } else {
            QByteArray text;
            // Each new record brings its comma in front, which relies on a record already standing
            // before the closing text.
            for (const Row& row : rows)
                text += ",\n" + QJsonDocument(RowObject(row)).toJson(QJsonDocument::Compact);
            text += kEnd;
            // Counts what this call writes, closing text included, not the size of the file.
            if (bytes)
                *bytes = text.size();
            // Writing starts over the old closing text: it is 4 bytes long, so in a file of 1000
            // bytes the new text begins at 996.
            if (file.seek(size - kEnd.size()) && file.write(text) == text.size() && file.flush())
                return true;
            why = file.errorString();
            // Whatever got through is cut off again and the closing line put back.
            if (!file.resize(size - kEnd.size()) || !file.seek(size - kEnd.size()) || file.write(kEnd) != kEnd.size()
                || !file.flush())
                qWarning().noquote() << path
                                     << "could not be closed again after a failed append:" << file.errorString();
        }
    }
    if (error)
        *error = why;
    return false;
}

COperationJournal::Reading COperationJournal::Read(const QString& path)
{
    Reading r;
    const QFileInfo info(path);
    // A link whose target is gone fails exists() but is still a link; it goes on and is reported
    // as Unopened, not Missing.
    if (path.isEmpty() || (!info.exists() && !info.isSymLink()))
        return r;
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        r.state = State::Unopened;
        r.why = info.isDir() ? QStringLiteral("a folder has its name") : file.errorString();
        return r;
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        r.state = State::Unopened;
        r.why = file.errorString();
        return r;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (doc.isObject()) {
        ReadTop(doc.object(), &r.content);
        bool rows = true;
        for (const QJsonValue& v : doc.object().value(QStringLiteral("rows")).toArray()) {
            Row row;
            // After the first bad row RowOf is not called again; the rows gathered here are then
            // dropped and the file is read by lines.
            rows = rows && RowOf(v.toObject(), &row);
            r.content.rows.append(row);
        }
        // Valid JSON without a token, or with a row that is no record, is handled as damage too.
        if (!r.content.token.isEmpty() && rows) {
            r.state = State::Whole;
            return r;
        }
        r.content = Content();
    }
    r.state = State::Damaged;
    if (text.trimmed().isEmpty()) {
        r.why = QStringLiteral("empty");
        return r;
    }
    // What can be read line by line: the token line, then every whole record line.
    const QList<QByteArray> lines = text.split('\n');
    const QJsonDocument head = QJsonDocument::fromJson(lines.first().trimmed() + "]}");
    if (head.isObject())
        ReadTop(head.object(), &r.content);
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i].trimmed();
        if (line.endsWith(','))
            line.chop(1);
        if (line.isEmpty() || line == "]}")
            continue;
        Row row;
        const QJsonDocument one = QJsonDocument::fromJson(line);
        // A line that does not parse is skipped, so a torn record does not cost the whole ones
        // around it.
        if (one.isObject() && RowOf(one.object(), &row))
            r.content.rows.append(row);
    }
    if (r.content.token.isEmpty()) {
        // Whether a transaction took them cannot be told: read, they could be written twice.
        r.why = QStringLiteral("not readable (%1); no record in it can be told apart").arg(error.errorString());
        r.content = Content();
        return r;
    }
    r.why = QStringLiteral("cut short or damaged; %1 whole records in it could be read").arg(r.content.rows.size());
    return r;
}
