/*
 * Checks the alarm link configuration: how time sections merge into a day, what a save writes,
 * which parts of a file a load accepts, and how policies, copies and comparisons behave. Most
 * tests build a configuration in memory or write XML into one temporary folder, load it, and
 * compare items, events and return codes with expected values. Sections are given and compared as
 * short texts such as "8-12,14-16", which the helpers turn into structures and back. Because the
 * tests share the folder, each one uses file names of its own. The rows of loadRules get a file
 * each, since a failed load leaves a ".bad" copy beside its file.
 */
#include <QtTest>

#include "data/alarmlinkconfig.h"
#include "docfixture.h"
#include "data/xmldocfile.h"

using docfixture::ReadFile;
using docfixture::WriteFile;

namespace {

// Arguments run begin hour, minute, second, then end hour, minute, second. Nothing is checked, so
// a test can build a section that ends before it begins.
DEFENCE_SECTION Sec(int bh, int bm, int bs, int eh, int em, int es)
{
    DEFENCE_SECTION s;
    s.BeginHour = bh;
    s.BeginMin = bm;
    s.BeginSec = bs;
    s.EndHour = eh;
    s.EndMin = em;
    s.EndSec = es;
    return s;
}

// "8-12,6-10" -> sections of whole hours
QList<DEFENCE_SECTION> Parse(const QString& text)
{
    QList<DEFENCE_SECTION> out;
    // Skipping empty parts makes an empty text give no sections. Each remaining part must hold a
    // '-', because be[1] is read without a check.
    for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
        const QStringList be = part.split('-');
        out << Sec(be[0].toInt(), 0, 0, be[1].toInt(), 0, 0);
    }
    return out;
}

// Free slots are skipped, so the text shows neither gaps nor slot numbers, and minutes and seconds
// are left out: 7:30:15 to 24:00:00 reads "7-24". The parameter is really a pointer, so the caller
// must pass a whole day of DefenceTime::Sections entries.
QString Describe(const DEFENCE_SECTION day[DefenceTime::Sections])
{
    QStringList parts;
    for (int i = 0; i < DefenceTime::Sections; ++i) {
        if (!day[i].IsEmpty())
            parts << QStringLiteral("%1-%2").arg(day[i].BeginHour).arg(day[i].EndHour);
    }
    return parts.join(',');
}

// The exact first line a save must produce, with its space before the closing mark; the load tests
// put it in front of their own bodies too.
const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

// Attributes and body go in unescaped, so a row can leave out an attribute and see what the load
// makes of it.
QByteArray Device(const QByteArray& attrs, const QByteArray& body = QByteArray())
{
    return "<AlarmDevice " + attrs + ">" + body + "</AlarmDevice>";
}

// Only the opening tag: each user appends the children and the closing tag. The spelling of the
// element name is the one the save writes, and the load turns it into the event of type 1.
const QByteArray kMotion = "<MotionDetecet AlarmRecord=\"1\" TimeBefore=\"10\" TimeAfter=\"60\" Emap=\"1\" "
                           "Capture=\"0\" Sound=\"1\" WndCount=\"4\" Open=\"1\">";

} // namespace

class TestAlarmLinkConfig : public QObject
{
    Q_OBJECT
private:
    // One folder for all test functions, removed with the test object.
    QTemporaryDir m_dir;
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private slots:
    void sectionMerge_data()
    {
        QTest::addColumn<QString>("sections");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fills free sections in order") << "8-12,14-16"
                                                      << "8-12,14-16";
        // 6-10 begins before 8-12 and ends inside it, so the stored section only moves its begin
        // and becomes 6-12.
        QTest::newRow("earlier begin widens") << "8-12,6-10"
                                              << "6-12";
        // A section that begins inside a stored one but ends later is not joined to it; both stay,
        // overlapping from 10 to 12.
        QTest::newRow("later end takes next section") << "8-12,10-14"
                                                      << "8-12,10-14";
        QTest::newRow("covered is kept") << "8-12,9-11"
                                         << "8-12";
        QTest::newRow("same begin later end widens") << "8-12,8-14"
                                                     << "8-14";
        // 6-14 encloses 8-12 on both sides, so it takes that slot instead of a second one.
        QTest::newRow("reaching beyond both sides replaces") << "8-12,6-14"
                                                             << "6-14";
        // A day has six slots. With none free and nothing to widen, 13-14 is lost and the first
        // six stay as they were.
        QTest::newRow("seventh separate section dropped") << "1-2,3-4,5-6,7-8,9-10,11-12,13-14"
                                                          << "1-2,3-4,5-6,7-8,9-10,11-12";
    }
    void sectionMerge()
    {
        QFETCH(QString, sections);
        QFETCH(QString, expected);
        DefenceTime t;
        // Sections go in one at a time in the order of the text, as the result depends on what is
        // already stored.
        for (const DEFENCE_SECTION& s : Parse(sections))
            CAlarmEventConfig::MergeSection(t.Day[0], s);
        QCOMPARE(Describe(t.Day[0]), expected);
    }

    void roundTripKeepsOrderAndValues()
    {
        CAlarmLinkConfig cfg;
        CAlarmLinkItem* two = cfg.Create(2, 0, AlarmChannelVideo);
        CAlarmLinkItem* ten = cfg.Create(10, 3, AlarmChannelVideo);
        // ResetTimes gives every day one section from 0 to 23, which makes the seven extra Time
        // elements counted below.
        cfg.Create(-1, 1, AlarmChannelInput)->CreateEvent(0)->ResetTimes();

        CAlarmEventConfig* motion = ten->CreateEvent(1);
        motion->Open = 1;
        motion->WndCount = 9;
        motion->TimeAfter = 30;
        motion->Time.Day[2][0] = Sec(1, 0, 0, 2, 0, 0);
        motion->Time.Day[2][1] = Sec(3, 0, 0, 4, 0, 0);
        motion->Time.Day[2][2] = Sec(5, 0, 0, 6, 0, 0);
        // Slot 3 is left free on purpose. The save skips it and the load fills slots from the
        // front, so this section comes back in slot 3.
        motion->Time.Day[2][4] = Sec(7, 30, 15, 24, 0, 0); // end 24:00:00 as the editor stores 23:59
        motion->Time.Day[3][0] = Sec(9, 0, 0, 8, 0, 0);    // begin after end: not written
        ALARM_LINK_POLICY p;
        p.DevID = 12;
        p.Channel = 3;
        p.window = 2;
        p.stayTime = 20;
        p.Stream = 1;
        // Written as -1 but read back as 0, which is one reason the first save and the second are
        // not compared.
        p.DecoderChanner = -1;
        motion->AddPolicy(p);
        // The same structure is reused for the second policy; the first must keep device 12 and
        // stream 1, as the checks after the reload show.
        p.DevID = 13;
        p.Stream = 2;
        motion->AddPolicy(p);
        ten->CreateEvent(3)->Sound = 1;
        two->CreateEvent(11)->Open = 1; // the document has no element for type 11
        ALARM_SET_INFO* set = cfg.CreateAlarmSet(3);
        set->Enable = 1;
        // The non-ASCII letter shows that the path is written as UTF-8, the two bytes c3 a4 in the
        // expected text.
        set->SoundPath = QStringLiteral("/snd/ä.wav");

        const QString path = Path("roundtrip.xml");
        QCOMPARE(cfg.Save(path.toUtf8().constData()), 0);
        const QByteArray text = ReadFile(path);
        QVERIFY(text.startsWith(kHeader));
        QVERIFY(
            text.contains("\n<AlarmLink>\n    <AlarmSet>\n        <VideoLost Enable=\"1\" Sound=\"0\" Capture=\"0\" "
                          "SoundPath=\"/snd/\xc3\xa4.wav\" />\n    </AlarmSet>\n"));
        // Byte-wise key order: "-1:1:1" < "10:3:0" < "2:0:0"; devices written unsigned.
        const int minus = text.indexOf("DevID=\"4294967295\" Channel=\"1\" ChannelType=\"1\"");
        const int tenAt = text.indexOf("<AlarmDevice DevID=\"10\"");
        const int twoAt = text.indexOf("<AlarmDevice DevID=\"2\"");
        // indexOf gives -1 for a missing device, which breaks this chain as surely as a wrong
        // order does.
        QVERIFY(minus > 0 && tenAt > minus && twoAt > tenAt);
        // The AlarmRecord attribute picks the VideoLost element of the device; the one in AlarmSet
        // comes earlier and starts with Enable.
        QVERIFY(text.indexOf("<MotionDetecet") < text.indexOf("<VideoLost AlarmRecord"));
        QVERIFY(text.contains("<Time Week=\"2\" BeginHour=\"7\" BeginSec=\"15\" BeginMin=\"30\" EndHour=\"24\" "
                              "EndSec=\"0\" EndMin=\"0\" />"));
        QVERIFY(text.contains("<Policy DevID=\"12\" Channel=\"3\" window=\"2\" Prepoint=\"0\" stayTime=\"20\" "
                              "Decoder=\"0\" DecoderChanner=\"-1\" Stream=\"1\" />"));
        // Four sections on day 2 of the motion event plus seven from the input's ResetTimes. The
        // reversed one on day 3, 9 to 8, adds none.
        QCOMPARE(text.count("<Time "), 4 + 7);
        QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());

        CAlarmLinkConfig back;
        QCOMPARE(back.Load(path.toUtf8().constData()), 0);
        // Device 2 counts although its only event, type 11, was not written: an item without
        // events is still saved and loaded.
        QCOMPARE(back.ItemCount(), 3);
        CAlarmEventConfig* m = back.Find(10, 3, 0)->GetEvent(1);
        QVERIFY(m);
        QCOMPARE(int(m->Open), 1);
        QCOMPARE(m->WndCount, 9);
        QCOMPARE(int(m->TimeAfter), 30);
        QCOMPARE(Describe(m->Time.Day[2]), QStringLiteral("1-2,3-4,5-6,7-24"));
        // Describe shows hours only, so the minute is checked apart, in the slot the section moved
        // to.
        QCOMPARE(m->Time.Day[2][3].BeginMin, 30);
        QVERIFY(m->Time.Day[3][0].IsEmpty());
        ALARM_LINK_POLICY got;
        QCOMPARE(m->GetPolicy(12, 3, got), 0);
        QCOMPARE(int(got.DecoderChanner), 0);
        QCOMPARE(got.Stream, 1);
        QCOMPARE(m->GetPolicy(13, 3, got), 0);
        QCOMPARE(got.Stream, 2);
        QVERIFY(back.Find(10, 3, 0)->HasEvent(3));
        QVERIFY(!back.Find(2, 0, 0)->HasEvent(11));
        // The id written as 4294967295 comes back as -1.
        QVERIFY(back.Find(-1, 1, 1));
        const CAlarmEventConfig* sensor = back.Find(-1, 1, 1)->GetEvent(0);
        for (int d = 0; d < 7; ++d)
            QCOMPARE(Describe(sensor->Time.Day[d]), QStringLiteral("0-23"));
        QVERIFY(back.GetAlarmSet(3));
        QCOMPARE(back.GetAlarmSet(3)->SoundPath, set->SoundPath);

        // From the first reload on, save and load are stable.
        const QString again = Path("again.xml");
        // The first reload closes the slot gap, drops type 11 and turns the decoder channel -1
        // into 0. A comparison with the first file would therefore fail; the second and third
        // saves must match byte for byte.
        QCOMPARE(back.Save(again.toUtf8().constData()), 0);
        CAlarmLinkConfig third;
        QCOMPARE(third.Load(again.toUtf8().constData()), 0);
        const QString last = Path("last.xml");
        QCOMPARE(third.Save(last.toUtf8().constData()), 0);
        QCOMPARE(ReadFile(last), ReadFile(again));
    }

    void loadRules_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("items");  // keys left in the configuration
        QTest::addColumn<QString>("motion"); // sections of day 0 of the first motion event, if any

        // The second device has the same key and no events, so the motion event of the first is
        // gone too: the later item replaces the earlier, they are not combined.
        QTest::newRow("later duplicate replaces earlier") << QByteArray(
            "<AlarmLink>" + Device("DevID=\"1\" Channel=\"0\" ChannelType=\"0\"", kMotion + "</MotionDetecet>")
            + Device("DevID=\"1\" Channel=\"0\" ChannelType=\"0\"") + "</AlarmLink>")
                                                          << 0 << "1:0:0"
                                                          << "none";
        // The second motion element is ignored, not merged; otherwise 1-2 would show beside 8-12.
        QTest::newRow("only first element of a type is read")
            << QByteArray("<AlarmLink>"
                          + Device("DevID=\"1\" Channel=\"0\" ChannelType=\"0\"",
                                   kMotion
                                       + "<Time Week=\"0\" BeginHour=\"8\" BeginMin=\"0\" BeginSec=\"0\" "
                                         "EndHour=\"12\" EndMin=\"0\" EndSec=\"0\" /></MotionDetecet>"
                                       + kMotion
                                       + "<Time Week=\"0\" BeginHour=\"1\" BeginMin=\"0\" BeginSec=\"0\" EndHour=\"2\" "
                                         "EndMin=\"0\" EndSec=\"0\" /></MotionDetecet>")
                          + "</AlarmLink>")
            << 0 << "1:0:0"
            << "8-12";
        // 8-12 and 6-10 become 6-12 by the same rule as in sectionMerge. Week 9 is no day of the
        // week, and its section is passed over without failing the load.
        QTest::newRow("sections of the file are merged")
            << QByteArray("<AlarmLink>"
                          + Device("DevID=\"1\" Channel=\"0\" ChannelType=\"0\"",
                                   kMotion
                                       + "<Time Week=\"0\" BeginHour=\"8\" BeginMin=\"0\" BeginSec=\"0\" "
                                         "EndHour=\"12\" EndMin=\"0\" EndSec=\"0\" />"
                                         "<Time Week=\"0\" BeginHour=\"6\" BeginMin=\"0\" BeginSec=\"0\" "
                                         "EndHour=\"10\" EndMin=\"0\" EndSec=\"0\" />"
                                         "<Time Week=\"9\" BeginHour=\"6\" BeginMin=\"0\" BeginSec=\"0\" "
                                         "EndHour=\"10\" EndMin=\"0\" EndSec=\"0\" /></MotionDetecet>")
                          + "</AlarmLink>")
            << 0 << "1:0:0"
            << "6-12";
        // The load stops at device 2 with -401. Device 1, read before it, stays, and device 3
        // after it is never reached.
        QTest::newRow("missing ChannelType keeps earlier devices") << QByteArray(
            "<AlarmLink>" + Device("DevID=\"1\" Channel=\"0\" ChannelType=\"0\"") + Device("DevID=\"2\" Channel=\"0\"")
            + Device("DevID=\"3\" Channel=\"0\" ChannelType=\"0\"") + "</AlarmLink>")
                                                                   << -401 << "1:0:0"
                                                                   << "none";
        // The event was already in the item when its policy failed, so it is found but has no
        // sections: an empty text here, where "none" means no event.
        QTest::newRow("policy without Stream ends the load")
            << QByteArray("<AlarmLink>"
                          + Device("DevID=\"1\" Channel=\"0\" ChannelType=\"0\"",
                                   kMotion
                                       + "<Policy DevID=\"5\" Channel=\"1\" window=\"0\" Prepoint=\"0\" "
                                         "stayTime=\"20\" Decoder=\"0\" /></MotionDetecet>")
                          + "</AlarmLink>")
            << -401 << "1:0:0"
            << "";
        // Well-formed XML without the expected root still clears the configuration, so no item is
        // left.
        QTest::newRow("no root") << QByteArray("<Other />") << -201 << ""
                                 << "none";
    }
    void loadRules()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, result);
        QFETCH(QString, items);
        QFETCH(QString, motion);
        const QString path = docfixture::RowFile(m_dir, "rules");
        QVERIFY(WriteFile(path, kHeader + body));

        CAlarmLinkConfig cfg;
        cfg.Create(99, 0, 0); // replaced by every load that parses
        QCOMPARE(cfg.Load(path.toUtf8().constData()), result);
        QStringList keys;
        // The configuration itself keeps the position of the walk, so GetFirstItem must come
        // first, and calling it again starts over.
        for (CAlarmLinkItem* it = cfg.GetFirstItem(); it; it = cfg.GetNextItem())
            keys << QString::fromStdString(
                CAlarmLinkConfig::MakeKey(it->GetDevId(), it->GetChannel(), it->GetChannelType()));
        QCOMPARE(keys.join(' '), items);
        const CAlarmEventConfig* ev = cfg.GetFirstItem() ? cfg.GetFirstItem()->GetEvent(1) : nullptr;
        QCOMPARE(ev ? Describe(ev->Time.Day[0]) : QStringLiteral("none"), motion);

        // A file that was not fully read is kept aside and not overwritten without consent.
        QCOMPARE(cfg.IsDamaged(), result != 0);
        QCOMPARE(QFile::exists(path + ".bad"), result != 0);
        if (result != 0) {
            // Without consent the save is refused and the file keeps its bytes. Passing true
            // writes it and clears the damaged state, while the ".bad" copy still holds the old
            // content.
            QCOMPARE(cfg.Save(path.toUtf8().constData()), int(CXmlDocFile::ErrDamaged));
            QCOMPARE(ReadFile(path), QByteArray(kHeader + body));
            QCOMPARE(cfg.Save(path.toUtf8().constData(), true), 0);
            QVERIFY(!cfg.IsDamaged());
            QCOMPARE(ReadFile(path + ".bad"), QByteArray(kHeader + body));
        }
    }

    void unreadableOrMissingFileKeepsConfiguration()
    {
        CAlarmLinkConfig cfg;
        cfg.Create(7, 1, 0);
        QCOMPARE(cfg.Load(nullptr), -101);
        QCOMPARE(cfg.Save(nullptr), -101);

        const QString missing = Path("missing.xml");
        // A missing file gives the same code as an unparsable one, but there is no content to
        // protect, so the configuration is not marked as damaged.
        QCOMPARE(cfg.Load(missing.toUtf8().constData()), -102);
        QVERIFY(cfg.Exists(7, 1, 0));
        QVERIFY(!cfg.IsDamaged());

        const QString broken = Path("broken.xml");
        // Cut off inside a tag, so parsing fails as a whole. Unlike the failing rows of loadRules,
        // which parse and replace the configuration, this leaves item 7:1:0 in place.
        const QByteArray junk = "<AlarmLink><AlarmDevice DevID=\"1\"";
        QVERIFY(WriteFile(broken, junk));
        QCOMPARE(cfg.Load(broken.toUtf8().constData()), -102);
        QVERIFY(cfg.Exists(7, 1, 0));
        QVERIFY(cfg.IsDamaged());
        QCOMPARE(ReadFile(broken + ".bad"), junk);
        QCOMPARE(cfg.Save(broken.toUtf8().constData()), int(CXmlDocFile::ErrDamaged));
        QCOMPARE(ReadFile(broken), junk);

        // An unwritable target reports the failure to the caller.
        QCOMPARE(cfg.Save(Path("no/such/folder/alarmlink.xml").toUtf8().constData(), true), -102);
    }

    void policyWalkAndLookups()
    {
        CAlarmEventConfig ev(1);
        ALARM_LINK_POLICY p;
        // On an empty list both the start and the next step of the walk report -1.
        QCOMPARE(ev.GetFirstPolicy(p), -1);
        QCOMPARE(ev.GetNextPolicy(p), -1);
        p.DevID = 1;
        p.Channel = 2;
        p.window = 0;
        ev.AddPolicy(p);
        p.window = 5; // a second policy for the same channel: lookups take the first
        ev.AddPolicy(p);
        p.DevID = 3;
        p.window = 1;
        p.Decoder = 4;
        p.DecoderChanner = 2;
        ev.AddPolicy(p);
        ALARM_LINK_POLICY got;
        QCOMPARE(ev.GetPolicy(1, 2, got), 0);
        QCOMPARE(int(got.window), 0);
        // The device and channel name who is asking, and its own policy does not count. Window 1
        // belongs to 3:2, so it is taken for 9:9 but free for 3:2 itself.
        QVERIFY(ev.IsWindowTaken(9, 9, 1));
        QVERIFY(!ev.IsWindowTaken(3, 2, 1));
        // The decoder lookup leaves out the asking channel in the same way.
        QVERIFY(ev.IsDecoderTaken(1, 2, 4, 2));
        QVERIFY(!ev.IsDecoderTaken(3, 2, 4, 2));
        int walked = 0;
        for (int r = ev.GetFirstPolicy(got); r == 0; r = ev.GetNextPolicy(got))
            ++walked;
        QCOMPARE(walked, 3);
        // Asking again after the end keeps giving -1 and does not start the walk over.
        QCOMPARE(ev.GetNextPolicy(got), -1);
        QCOMPARE(ev.GetNextPolicy(got), -1);
        // Only the first match is removed, so the second policy for 1:2, with window 5, becomes
        // the one found.
        QCOMPARE(ev.RemovePolicy(1, 2), 0);
        QCOMPARE(ev.GetPolicy(1, 2, got), 0);
        QCOMPARE(int(got.window), 5);
        QCOMPARE(ev.RemovePolicy(8, 8), -1);
        QCOMPARE(ev.ModifyPolicy(8, 8, p), -1);
    }

    void copiesAreDeepAndKeepChannelType()
    {
        CAlarmLinkItem source(4, 2, AlarmChannelDevice);
        source.CreateEvent(4)->Open = 1;
        CAlarmLinkItem target(1, 1, AlarmChannelVideo);
        target.CreateEvent(1);
        QCOMPARE(target.CopyFrom(&source), 0);
        QCOMPARE(target.GetDevId(), 4);
        QCOMPARE(target.GetChannel(), 2);
        // CopyFrom takes device, channel and events from the source, but the target keeps its own
        // channel type.
        QCOMPARE(target.GetChannelType(), int(AlarmChannelVideo));
        QVERIFY(!target.HasEvent(1));
        // Different pointers show that the events were duplicated, so a change in one item cannot
        // reach the other.
        QVERIFY(target.GetEvent(4) != source.GetEvent(4));
        QCOMPARE(int(target.GetEvent(4)->Open), 1);
        QCOMPARE(target.CopyFrom(nullptr), -1);

        CAlarmLinkConfig cfg;
        cfg.Create(1, 0, 0)->CreateEvent(1)->WndCount = 16;
        cfg.CreateAlarmSet(1)->Sound = 1;
        // Clone returns a new object that the caller owns. The original is changed afterwards to
        // show that the clone keeps 16.
        std::unique_ptr<CAlarmLinkConfig> clone(cfg.Clone());
        cfg.Find(1, 0, 0)->GetEvent(1)->WndCount = 1;
        QCOMPARE(clone->Find(1, 0, 0)->GetEvent(1)->WndCount, 16);
        QCOMPARE(int(clone->GetAlarmSet(1)->Sound), 1);
        QCOMPARE(cfg.Remove(1, 0, 0), 0);
        QCOMPARE(cfg.Remove(1, 0, 0), -1);
        QCOMPARE(cfg.RemoveAlarmSet(1), 0);
        QCOMPARE(cfg.RemoveAlarmSet(1), -1);
    }

    // A copy is the same; each single change of a configuration or of the item's types is not.
    void sameAsSeesEveryChange_data()
    {
        QTest::addColumn<int>("change");
        const char* const names[] = {
            "nothing",         "Open",         "Emap",          "Capture",      "Sound",
            "AlarmRecord",     "TimeBefore",   "TimeAfter",     "WndCount",     "a section end",
            "a policy's stay", "policy order", "a policy gone", "a type added", "a type removed"};
        // The index of a name is the case number in the switch of the test, so names and cases
        // must be added or moved together.
        for (int i = 0; i < int(std::size(names)); ++i)
            QTest::newRow(names[i]) << i;
    }

    void sameAsSeesEveryChange()
    {
        QFETCH(int, change);
        CAlarmLinkItem base(10, 1, AlarmChannelVideo);
        CAlarmEventConfig* ev = base.CreateEvent(1);
        // Fills day 3 with a section ending at 23, so that case 9 changes a real section when it
        // sets the end to 12.
        ev->ResetTimes();
        base.CreateEvent(3)->ResetTimes();
        ALARM_LINK_POLICY a;
        a.DevID = 10;
        a.Channel = 0;
        a.window = 0;
        ALARM_LINK_POLICY b = a;
        b.Channel = 1;
        b.window = 1;
        ev->AddPolicy(a);
        ev->AddPolicy(b);
        std::unique_ptr<CAlarmLinkItem> copy(base.Clone());
        CAlarmEventConfig* c = copy->GetEvent(1);
        switch (change) {
        case 1: c->Open = 1; break;
        case 2: c->Emap = 1; break;
        case 3: c->Capture = 1; break;
        case 4: c->Sound = 1; break;
        case 5: c->AlarmRecord = 1; break;
        // The new numbers here and in the next two cases differ from the defaults 10, 60 and 4; an
        // equal value would change nothing and the row would fail.
        case 6: c->TimeBefore = 5; break;
        case 7: c->TimeAfter = 20; break;
        case 8: c->WndCount = 9; break;
        case 9: c->Time.Day[3][0].EndHour = 12; break;
        case 10: {
            ALARM_LINK_POLICY p = b;
            p.stayTime = 45;
            c->ModifyPolicy(10, 1, p);
            break;
        }
        // The same two policies in reverse order: their order is part of the comparison.
        case 11:
            c->ClearPolicies();
            c->AddPolicy(b);
            c->AddPolicy(a);
            break;
        case 12: c->RemovePolicy(10, 0); break;
        case 13: copy->CreateEvent(2)->ResetTimes(); break;
        case 14: copy->RemoveEvent(3); break;
        default: break;
        }
        // Compared from both sides, because a type present in only one item must be noticed
        // whichever of the two is asked.
        QCOMPARE(copy->SameAs(base), change == 0);
        QCOMPARE(base.SameAs(*copy), change == 0);
    }

    void defaults()
    {
        CAlarmEventConfig ev(8);
        QCOMPARE(int(ev.GetType()), 8);
        QCOMPARE(int(ev.TimeBefore), 10);
        QCOMPARE(int(ev.TimeAfter), 60);
        QCOMPARE(ev.WndCount, 4);
        QCOMPARE(int(ev.Open), 0);
        // Day 6, slot 5 is the last slot of the week, so a new event starts without sections until
        // ResetTimes or a merge fills them.
        QVERIFY(ev.Time.Day[6][5].IsEmpty());
        ALARM_LINK_POLICY p;
        QCOMPARE(p.Stream, 2);
        QCOMPARE(p.DevID, 0);
    }
};

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestAlarmLinkConfig)
#include "test_alarmlinkconfig.moc"
