#include "mainwindow/sessionfiles.h"

#include "data/datafile.h"

#include <QFile>
#include <functional>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
// Written as every document of the data folder is: atomically and private to the user.
bool Save(const QString& path, const std::function<void(QXmlStreamWriter&)>& body)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    body(xml);
    xml.writeEndDocument();
    return !xml.hasError() && CDataFile::WritePrivate(path, bytes.constData(), bytes.size());
}

int IntAttr(const QXmlStreamAttributes& attrs, const char* name, bool* present = nullptr)
{
    const QString key = QString::fromLatin1(name);
    if (present)
        *present = attrs.hasAttribute(key);
    return attrs.value(key).toInt();
}
} // namespace

bool CSessionFiles::WriteLastPage(const QString& path, const QVector<Page>& pages)
{
    return Save(path, [&](QXmlStreamWriter& xml) {
        xml.writeStartElement(QStringLiteral("LastPage"));
        for (const Page& page : pages) {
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
        xml.writeEndElement();
    });
}

bool CSessionFiles::ReadLastPage(const QString& path, QVector<Page>* pages)
{
    pages->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("LastPage"))
        return false;
    // Outside input: no more pages than windows and no more tabs than one window can hold, and
    // nothing read past that.
    while (pages->size() < kMaxPages && xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Page")) {
            xml.skipCurrentElement();
            continue;
        }
        Page page;
        const QXmlStreamAttributes attrs = xml.attributes();
        page.no = IntAttr(attrs, "No");
        page.current = IntAttr(attrs, "Current");
        page.x = IntAttr(attrs, "X");
        page.y = IntAttr(attrs, "Y");
        while (page.tabs.size() < kMaxTabs && xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Tab"))
                page.tabs.append(IntAttr(xml.attributes(), "tabType"));
            xml.skipCurrentElement();
        }
        if (page.tabs.size() >= kMaxTabs) {
            pages->append(page);
            break;
        }
        pages->append(page);
    }
    // A document cut short still gives the pages read before the damage.
    return true;
}

bool CSessionFiles::WritePreview(const QString& path, const Preview& preview)
{
    return Save(path, [&](QXmlStreamWriter& xml) {
        xml.writeStartElement(QStringLiteral("preview"));
        xml.writeStartElement(QStringLiteral("monitor"));
        xml.writeAttribute(QStringLiteral("ScreenNumber"), QString::number(preview.screenNumber));
        xml.writeAttribute(QStringLiteral("bProj"), preview.tour ? QStringLiteral("1") : QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("ProjName"), preview.tour ? preview.tourName : QString());
        for (const Wnd& w : preview.wnds) {
            xml.writeEmptyElement(QStringLiteral("Wnd"));
            xml.writeAttribute(QStringLiteral("WndNo"), QString::number(w.wndNo));
            xml.writeAttribute(QStringLiteral("RealPlayType"), QString::number(w.realPlayType));
            xml.writeAttribute(QStringLiteral("DevID"), QString::number(w.devId));
            xml.writeAttribute(QStringLiteral("ChannelNo"), QString::number(w.channelNo));
            xml.writeAttribute(QStringLiteral("PlayStatus"), QString::number(w.playStatus));
            xml.writeAttribute(QStringLiteral("ShowType"), QStringLiteral("0"));
            xml.writeAttribute(QStringLiteral("NerverFocus"), QString::number(w.neverFocus));
        }
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

CSessionFiles::Preview CSessionFiles::ReadPreview(const QString& path)
{
    Preview preview;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return preview;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("preview"))
        return preview;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("monitor")) {
            xml.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes attrs = xml.attributes();
        bool present = false;
        preview.screenNumber = IntAttr(attrs, "ScreenNumber", &present);
        if (!present)
            return preview;
        preview.valid = true;
        preview.tour = attrs.hasAttribute(QStringLiteral("bProj")) && IntAttr(attrs, "bProj") != 0;
        if (attrs.hasAttribute(QStringLiteral("ProjName"))) {
            preview.tourName = attrs.value(QStringLiteral("ProjName")).toString().left(255);
            if (preview.tourName.isEmpty())
                preview.tour = false;
        }
        while (preview.wnds.size() < kMaxWnds && xml.readNextStartElement()) {
            const QXmlStreamAttributes w = xml.attributes();
            Wnd wnd;
            bool hasStatus = false, hasNo = false, hasDev = false, hasChannel = false, hasType = false;
            wnd.playStatus = IntAttr(w, "PlayStatus", &hasStatus);
            wnd.wndNo = IntAttr(w, "WndNo", &hasNo);
            wnd.devIdText = w.value(QStringLiteral("DevID")).toString();
            hasDev = w.hasAttribute(QStringLiteral("DevID"));
            wnd.devId = wnd.devIdText.toUInt();
            wnd.channelText = w.value(QStringLiteral("ChannelNo")).toString();
            hasChannel = w.hasAttribute(QStringLiteral("ChannelNo"));
            wnd.channelNo = wnd.channelText.toInt();
            wnd.realPlayType = IntAttr(w, "RealPlayType", &hasType);
            wnd.neverFocus = w.value(QStringLiteral("NerverFocus")).toUInt();
            wnd.complete = hasStatus && hasNo && hasDev && hasChannel && hasType;
            preview.wnds.append(wnd);
            xml.skipCurrentElement();
        }
        break;
    }
    return preview;
}
