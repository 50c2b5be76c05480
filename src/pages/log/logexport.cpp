/*
 * Turns a copied result table into an XML document and writes it to disk. Write refuses an empty
 * path, lets Document build all the bytes in memory and then hands them over in one call. Document
 * takes its attribute names from AttributeNames. Nothing is kept between calls, so the outcome
 * rests on the arguments and the disk alone.
 */
#include "pages/log/logexport.h"

#include "core/privatefile.h"
#include "logic/livefilenames.h"

#include <QSet>

#include <tinyxml2.h>

namespace {
bool NameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}
bool NameChar(QChar c)
{
    // The colon, which XML uses for namespace prefixes, is not accepted and becomes "_".
    return NameStart(c) || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.');
}
} // namespace

QStringList CLogExport::AttributeNames(const QStringList& headers)
{
    QStringList names;
    QSet<QString> used;
    for (const QString& header : headers) {
        QString name;
        for (QChar c : header.trimmed())
            name += NameChar(c) ? c : QLatin1Char('_');
        // Digits, "-" and "." may follow but not lead: "2nd No." becomes "_2nd_No.", and an empty
        // header becomes "_".
        if (name.isEmpty() || !NameStart(name.at(0)))
            name.prepend(QLatin1Char('_'));
        QString unique = name;
        // Tested against the names already given out: "A", "A", "A_2" become "A", "A_2", "A_2_2".
        for (int n = 2; used.contains(unique); ++n)
            unique = name + QLatin1Char('_') + QString::number(n);
        used.insert(unique);
        names << unique;
    }
    return names;
}

QString CLogExport::SuggestedName(const QString& kind, const QDateTime& from, const QDateTime& to)
{
    const QString format = QStringLiteral("yyyyMMdd_HHmm");
    return SanitizeFileNameComponent(kind.trimmed() + QLatin1Char(' ') + from.toString(format) + QLatin1Char('-')
                                     + to.toString(format))
        + QStringLiteral(".xml");
}

QByteArray CLogExport::Document(const Snapshot& snapshot)
{
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    tinyxml2::XMLElement* root = doc.NewElement("Loginfo");
    doc.InsertEndChild(root);
    const QStringList names = AttributeNames(snapshot.headers);
    QVector<QByteArray> utf8Names;
    for (const QString& n : names)
        utf8Names << n.toUtf8();
    for (const QStringList& row : snapshot.rows) {
        tinyxml2::XMLElement* e = doc.NewElement("loginfo");
        // A short row gets empty attributes; cells beyond the last header are dropped.
        for (int c = 0; c < utf8Names.size(); ++c)
            e->SetAttribute(utf8Names[c].constData(), (c < row.size() ? row[c] : QString()).toUtf8().constData());
        root->InsertEndChild(e);
    }
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // CStrSize counts the terminating null, which must not reach the file.
    return QByteArray(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
}

CLogExport::Result CLogExport::Write(const QString& path, const Snapshot& snapshot)
{
    if (path.isEmpty())
        return kNoFileName;
    const QByteArray bytes = Document(snapshot);
    // A file the operator chose: a link there is written through, as any program writes it.
    return CPrivateFile::Write(path, bytes.constData(), bytes.size()) ? kWritten : kWriteFailed;
}
