/*
 * Writes and reads the XML documents that keep each user's open pages and live windows. Writing
 * and reading each have one shared template that handles the root, the owner and the "User"
 * elements; the page and monitor code supplies just the content of a part. On reading, a fresh
 * reader object gathers each part, and the element and attribute names must match between the
 * writing and reading halves. The single-user calls go through the same templates with one
 * ownerless part, or with the "User" elements skipped.
 */
#include "mainwindow/sessionfiles.h"

#include "data/datafile.h"

#include <QFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>

namespace {
const QLatin1String kUserElement("User");
const QLatin1String kOwnerAttribute("User");
const QLatin1String kNameAttribute("Name");

// Written as every document of the data folder is: atomically and private to the user.
bool Save(const QString& path, const std::function<void(QXmlStreamWriter&)>& body)
{
    // The document is built in memory first, so an XML error ends the call before the file is
    // touched.
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    body(xml);
    xml.writeEndDocument();
    return !xml.hasError() && CDataFile::WritePrivate(path, bytes.constData(), bytes.size());
}

// A missing attribute and one that is not a number both give 0; present tells whether the
// attribute was there, not whether it was numeric.
int IntAttr(const QXmlStreamAttributes& attrs, const char* name, bool* present = nullptr)
{
    const QString key = QString::fromLatin1(name);
    if (present)
        *present = attrs.hasAttribute(key);
    return attrs.value(key).toInt();
}

// The root holds the first part's content itself and every other part in a "User" element.
template <class T>
bool WriteParts(const QString& path, QLatin1String root, const CSessionFiles::Parts<T>& parts,
                const std::function<void(QXmlStreamWriter&, const T&)>& content)
{
    return Save(path, [&](QXmlStreamWriter& xml) {
        xml.writeStartElement(root);
        // Parts beyond the limit are left out from the end of the list, which is where SetPart
        // moves the users who saved longest ago.
        const int count = qMin(int(parts.size()), CSessionFiles::kMaxUsers);
        for (int i = 0; i < count; ++i) {
            const CSessionFiles::Part<T>& part = parts.at(i);
            if (i == 0) {
                // An ownerless part writes no attribute, which reads back as an empty user. With
                // no parts at all the loop does not run and a bare root is written.
                if (!part.user.isEmpty())
                    xml.writeAttribute(kOwnerAttribute, part.user);
                content(xml, part.value);
                continue;
            }
            xml.writeStartElement(kUserElement);
            xml.writeAttribute(kNameAttribute, part.user);
            content(xml, part.value);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    });
}

// Reads one part's content element by element. Reader: Child(xml) reads the element the reader
// stands on to its end; Take() gives the part.
template <class Reader>
bool ReadParts(const QString& path, QLatin1String root, bool rootOnly,
               CSessionFiles::Parts<typename Reader::Value>* parts)
{
    using Part = CSessionFiles::Part<typename Reader::Value>;
    // On false nothing was appended to parts. On true at least the root's part was, even if empty,
    // and the callers that take parts.first() rely on it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != root)
        return false;
    Part own;
    // The owner must be taken before the reader moves on, since attributes() speaks of the element
    // it currently stands on.
    own.user = xml.attributes().value(kOwnerAttribute).toString();
    Reader ownReader;
    QVector<Part> others;
    // Starting with the root's owner makes a "User" element of the same name a duplicate, so the
    // root's part wins.
    QSet<QString> users{own.user};
    // Outside input: a bounded number of users, each read once (the first part of a name is theirs).
    while (xml.readNextStartElement()) {
        if (xml.name() != kUserElement) {
            ownReader.Child(xml);
            continue;
        }
        // The 1 counts the root's part: with 255 others the sum is 256 and further "User" elements
        // are skipped unread.
        if (rootOnly || others.size() + 1 >= CSessionFiles::kMaxUsers) {
            xml.skipCurrentElement();
            continue;
        }
        Part part;
        part.user = xml.attributes().value(kNameAttribute).toString();
        Reader reader;
        // The content is read even when the name turns out to be a duplicate, because this loop is
        // also what brings the reader to the end of the "User" element.
        while (xml.readNextStartElement())
            reader.Child(xml);
        if (users.contains(part.user))
            continue;
        users.insert(part.user);
        part.value = reader.Take();
        others.append(part);
    }
    // A document cut short still gives what was read before the damage.
    own.value = ownReader.Take();
    parts->append(own);
    parts->append(others);
    return true;
}

// The pages of one part: no more pages than windows and no more tabs than one window can hold.
class CPagesReader
{
public:
    using Value = QVector<CSessionFiles::Page>;
    // Must leave the reader at the end of the element it was given, on every path; otherwise the
    // caller's next readNextStartElement would descend into this element instead of finding its
    // sibling.
    void Child(QXmlStreamReader& xml)
    {
        if (xml.name() != QLatin1String("Page") || m_pages.size() >= CSessionFiles::kMaxPages) {
            xml.skipCurrentElement();
            return;
        }
        CSessionFiles::Page page;
        const QXmlStreamAttributes attrs = xml.attributes();
        page.no = IntAttr(attrs, "No");
        page.current = IntAttr(attrs, "Current");
        page.x = IntAttr(attrs, "X");
        page.y = IntAttr(attrs, "Y");
        // Tells the two ways out of the loop apart. When readNextStartElement returns false, the
        // end of "Page" has been consumed and open is false. When the tab limit stops the loop,
        // the reader is not called again, open stays true and the rest of "Page" must still be
        // skipped. A page with exactly 18 tabs takes the second way.
        bool open = true;
        while (page.tabs.size() < CSessionFiles::kMaxTabs && (open = xml.readNextStartElement())) {
            if (xml.name() == QLatin1String("Tab"))
                page.tabs.append(IntAttr(xml.attributes(), "tabType"));
            xml.skipCurrentElement();
        }
        if (open)
            xml.skipCurrentElement();
        m_pages.append(page);
    }
    // Moves the result out, so it is called once, after the last Child.
    Value Take() { return std::move(m_pages); }

private:
    Value m_pages;
};

// The first "monitor" of one part; others are passed over.
class CPreviewReader
{
public:
    using Value = CSessionFiles::Preview;
    void Child(QXmlStreamReader& xml)
    {
        if (m_seen || xml.name() != QLatin1String("monitor")) {
            xml.skipCurrentElement();
            return;
        }
        // Set before the checks below, so a first "monitor" without a ScreenNumber still uses up
        // the turn and a later one does not replace it.
        m_seen = true;
        CSessionFiles::Preview& preview = m_preview;
        const QXmlStreamAttributes attrs = xml.attributes();
        bool present = false;
        preview.screenNumber = IntAttr(attrs, "ScreenNumber", &present);
        // valid stays false here, which is how the callers recognise a part to leave out.
        if (!present) {
            preview.screenNumber = -1;
            xml.skipCurrentElement();
            return;
        }
        preview.valid = true;
        // A present but empty ProjName switches the tour off, whereas a missing ProjName leaves it
        // as bProj says, with an empty name.
        preview.tour = attrs.hasAttribute(QStringLiteral("bProj")) && IntAttr(attrs, "bProj") != 0;
        if (attrs.hasAttribute(QStringLiteral("ProjName"))) {
            preview.tourName = attrs.value(QStringLiteral("ProjName")).toString().left(255);
            if (preview.tourName.isEmpty())
                preview.tour = false;
        }
        bool open = true;
        while (preview.wnds.size() < CSessionFiles::kMaxWnds && (open = xml.readNextStartElement())) {
            const QXmlStreamAttributes w = xml.attributes();
            CSessionFiles::Wnd wnd;
            bool hasStatus = false, hasNo = false, hasType = false;
            wnd.playStatus = IntAttr(w, "PlayStatus", &hasStatus);
            wnd.wndNo = IntAttr(w, "WndNo", &hasNo);
            // The text is kept beside the number because a failed conversion also gives 0: "abc"
            // and "0" have the same devId but different devIdText.
            wnd.devIdText = w.value(QStringLiteral("DevID")).toString();
            const bool hasDev = w.hasAttribute(QStringLiteral("DevID"));
            wnd.devId = wnd.devIdText.toUInt();
            wnd.channelText = w.value(QStringLiteral("ChannelNo")).toString();
            const bool hasChannel = w.hasAttribute(QStringLiteral("ChannelNo"));
            wnd.channelNo = wnd.channelText.toInt();
            wnd.realPlayType = IntAttr(w, "RealPlayType", &hasType);
            wnd.neverFocus = w.value(QStringLiteral("NerverFocus")).toUInt();
            // Asks for presence, not for valid numbers, and does not count NerverFocus. An
            // incomplete window is still appended, so the reader of the list decides about it.
            wnd.complete = hasStatus && hasNo && hasDev && hasChannel && hasType;
            preview.wnds.append(wnd);
            xml.skipCurrentElement();
        }
        // As with the tabs of a page: true when the window limit ended the loop inside "monitor".
        if (open)
            xml.skipCurrentElement();
    }
    Value Take() { return std::move(m_preview); }

private:
    bool m_seen = false;
    Value m_preview;
};

void WritePages(QXmlStreamWriter& xml, const QVector<CSessionFiles::Page>& pages)
{
    for (const CSessionFiles::Page& page : pages) {
        xml.writeStartElement(QStringLiteral("Page"));
        xml.writeAttribute(QStringLiteral("No"), QString::number(page.no));
        xml.writeAttribute(QStringLiteral("Current"), QString::number(page.current));
        xml.writeAttribute(QStringLiteral("X"), QString::number(page.x));
        xml.writeAttribute(QStringLiteral("Y"), QString::number(page.y));
        for (int type : page.tabs) {
            xml.writeEmptyElement(QStringLiteral("Tab"));
            xml.writeAttribute(QStringLiteral("tabType"), QString::number(type));
        }
        xml.writeEndElement();
    }
}

// Numbers are written from the numeric fields; devIdText and channelText are not used. ProjName is
// written empty without a tour, which reads back as no tour.
void WriteMonitor(QXmlStreamWriter& xml, const CSessionFiles::Preview& preview)
{
    xml.writeStartElement(QStringLiteral("monitor"));
    xml.writeAttribute(QStringLiteral("ScreenNumber"), QString::number(preview.screenNumber));
    xml.writeAttribute(QStringLiteral("bProj"), preview.tour ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("ProjName"), preview.tour ? preview.tourName : QString());
    for (const CSessionFiles::Wnd& w : preview.wnds) {
        xml.writeEmptyElement(QStringLiteral("Wnd"));
        xml.writeAttribute(QStringLiteral("WndNo"), QString::number(w.wndNo));
        xml.writeAttribute(QStringLiteral("RealPlayType"), QString::number(w.realPlayType));
        xml.writeAttribute(QStringLiteral("DevID"), QString::number(w.devId));
        xml.writeAttribute(QStringLiteral("ChannelNo"), QString::number(w.channelNo));
        xml.writeAttribute(QStringLiteral("PlayStatus"), QString::number(w.playStatus));
        xml.writeAttribute(QStringLiteral("ShowType"), QStringLiteral("0"));
        // The spelling of this attribute is part of the file format and has to stay the same as in
        // CPreviewReader.
        xml.writeAttribute(QStringLiteral("NerverFocus"), QString::number(w.neverFocus));
    }
    xml.writeEndElement();
}

const QLatin1String kLastPageRoot("LastPage");
const QLatin1String kPreviewRoot("preview");
} // namespace

bool CSessionFiles::WriteLastPageParts(const QString& path, const PageParts& parts)
{
    return WriteParts<QVector<Page>>(path, kLastPageRoot, parts, WritePages);
}

bool CSessionFiles::ReadLastPageParts(const QString& path, PageParts* parts)
{
    parts->clear();
    return ReadParts<CPagesReader>(path, kLastPageRoot, false, parts);
}

bool CSessionFiles::WritePreviewParts(const QString& path, const PreviewParts& parts)
{
    // A part without a usable monitor brings nothing back: it is not written as if it did.
    PreviewParts usable;
    // Filtering comes before the parts are placed, so the first usable one goes under the root: if
    // the first of two is not valid, the second becomes the root's part with its user as owner.
    for (const Part<Preview>& part : parts)
        if (part.value.valid)
            usable.append(part);
    return WriteParts<Preview>(path, kPreviewRoot, usable, WriteMonitor);
}

CSessionFiles::PreviewParts CSessionFiles::ReadPreviewParts(const QString& path)
{
    PreviewParts parts;
    // The result is not checked, since a failed read leaves parts empty and so returns an empty
    // list.
    ReadParts<CPreviewReader>(path, kPreviewRoot, false, &parts);
    PreviewParts usable;
    for (const Part<Preview>& part : std::as_const(parts))
        if (part.value.valid)
            usable.append(part);
    return usable;
}

bool CSessionFiles::WriteLastPage(const QString& path, const QVector<Page>& pages)
{
    return WriteLastPageParts(path, PageParts{Part<QVector<Page>>{QString(), pages}});
}

bool CSessionFiles::ReadLastPage(const QString& path, QVector<Page>* pages)
{
    // Cleared first, so a failed read leaves no old pages behind.
    pages->clear();
    PageParts parts;
    if (!ReadParts<CPagesReader>(path, kLastPageRoot, true, &parts))
        return false;
    *pages = parts.first().value;
    return true;
}

bool CSessionFiles::WritePreview(const QString& path, const Preview& preview)
{
    Preview written = preview;
    // Set on a copy because WritePreviewParts drops parts that are not valid; the caller's preview
    // is written whatever its flag says.
    written.valid = true;
    return WritePreviewParts(path, PreviewParts{Part<Preview>{QString(), written}});
}

CSessionFiles::Preview CSessionFiles::ReadPreview(const QString& path)
{
    PreviewParts parts;
    if (!ReadParts<CPreviewReader>(path, kPreviewRoot, true, &parts))
        return Preview();
    // Can still have valid false, when the root was found but held no usable "monitor".
    return parts.first().value;
}
