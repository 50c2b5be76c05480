// The backup program (dist/bin/Kelvo3) under its controller: commands, replies, attaching, quitting
// and breaking down, against the simulator; replies of a fake program for the reply rules.
#include "backup/client.h"
#include "backuplocalsearch.h"
#include "core/appcontext.h"
#include "kelvolink.h"
#include "simfixture.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavformat/avformat.h>
}

#include <csignal>

namespace {

// CSimFixture fills in the @...@ marks with the addresses and ports of the run. The user has to
// match the one initTestCase writes to data.xml, or the login fails.
const char* kRoster = R"(<Roster>
  <Service address="127.0.0.1" port="@SERVICE@"/>
  <Control address="127.0.0.1" port="@CONTROL@"/>
  <Device id="CAM" type="1" address="@ADDR1@" port="@PORT1@" channels="2" mainSize="176x144" subSize="176x144" loopSeconds="1">
    <User name="admin" password="Adm1n-pass"/>
  </Device>
</Roster>)";

// A failed QVERIFY leaves this helper, not its caller: the test is marked failed but its next
// lines still run.
void Write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Covers all seven days, 0 to 6, from second 0 to the end of the day, so that recording is due at
// whatever hour the test runs.
QByteArray WholeWeek()
{
    QByteArray weeks;
    for (int d = 0; d < 7; ++d)
        weeks += "<Week WeekNo=\"" + QByteArray::number(d)
            + "\"><Period Status=\"2\" StartTime=\"0\" EndTime=\"86400\" type=\"4\"/>"
              "<Period Status=\"2\" StartTime=\"0\" EndTime=\"86399\" type=\"0\"/></Week>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BackupManager><Weeks>" + weeks + "</Weeks></BackupManager>";
}

// DevID 7 is the device ID in data.xml and the devID that Rows() counts. Without the channel the
// list is still there but empty, which is a plan that records nothing.
QByteArray Channels(bool withChannel)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><BackupManager><Maininfo Name=\"\" PacketTime=\"30\" "
                      "Cover=\"1\" Reservetime=\"0\" Linkpackettime=\"0\"/><ChannelS>")
        + (withChannel ? "<Channel DevID=\"7\" ChannelNo=\"0\" Name=\"Channel0\" channeltype=\"2\"/>" : "")
        + "</ChannelS></BackupManager>";
}

// True when FFmpeg opens the file, finds its stream data and the first stream is video. A failed
// open frees the context itself, so the early return has nothing to close.
bool FfmpegReads(const QString& path)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) != 0)
        return false;
    const bool ok = avformat_find_stream_info(fmt, nullptr) >= 0 && fmt->nb_streams >= 1
        && fmt->streams[0]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    avformat_close_input(&fmt);
    return ok;
}

} // namespace

// Qt Test runs the slots in the order they are declared, on one object. The records folder, the
// index and the counters carry over from test to test, so the tests compare with values taken
// beforehand instead of fixed totals.
class TestBackupClient : public QObject
{
    Q_OBJECT

    CSimFixture m_sim;
    QTemporaryDir m_dir;
    QString m_data;
    QString m_records;
    QString m_program;
    // Never set back: a test notes the value and waits for it to rise.
    int m_notified = 0;
    QStringList m_informed;
    int m_closes = 0;

    // The callbacks hold this object's pointer, so a client must not outlive it; the tests keep
    // theirs as locals. Every call takes m_program and m_data as they are then, so initTestCase
    // has to have set them.
    CClient::Hooks Hooks()
    {
        CClient::Hooks h;
        h.userName = [] { return QStringLiteral("admin user"); };
        h.notify = [this] { ++m_notified; };
        h.inform = [this](const QString& text) { m_informed << text; };
        h.continueClose = [this] { ++m_closes; };
        h.program = m_program;
        h.dataFolder = m_data;
        h.quitWaitMs = 20000;
        return h;
    }
    // The tests meet three values: 0 after a quit or a breakdown, 2 while recording, 3 while
    // paused.
    int State() const { return CAppContext::GetInstance()->nBackupState; }
    // Sorted by name. Taking last() as the newest file relies on the names sorting in the order of
    // their times.
    QStringList Files() const { return QDir(m_records).entryList({QStringLiteral("*.avi")}, QDir::Files, QDir::Name); }
    // Gives -1 when the index cannot be opened, so that a comparison with an empty folder's 0
    // files does not pass by accident.
    int Rows() const
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(m_data + QStringLiteral("/StoryageInfo.db"));
        int n = -1;
        if (db.open()) {
            QSqlQuery q(
                QStringLiteral("SELECT COUNT(*) FROM TimeRecord WHERE devID=7 AND channelNo=0 AND recordType=3"), db);
            n = q.next() ? q.value(0).toInt() : 0;
            db.close();
        }
        // Qt wants no handle to a connection left when it is removed. The query ended with its
        // block above; this drops the last handle.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return n;
    }
    // With no file the size is -1 and with a fresh empty one 0, so waiting for more than 0 covers
    // both the file's creation and its first bytes.
    qint64 NewestSize() const
    {
        const QStringList files = Files();
        return files.isEmpty() ? -1 : QFileInfo(m_records + QLatin1Char('/') + files.last()).size();
    }
    // Waits for the answer to a command: the pages are told.
    bool Answered(int before)
    {
        // Waiting this way keeps the event loop running, without which the client's socket would
        // deliver no reply. The caller has to note m_notified before the command goes out, or a
        // quick answer could be missed.
        return QTest::qWaitFor([&] { return m_notified > before; }, 10000);
    }
    // Does nothing when no program is under control. For an attached copy the wait is over at
    // once, since HasStartedProcess() is false for it.
    void Stop(CClient& client)
    {
        if (client.HasStartedProcess() || client.IsAttached()) {
            client.QuitBackupProcess();
            QTRY_VERIFY_WITH_TIMEOUT(!client.HasStartedProcess(), 20000);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_data = m_dir.filePath(QStringLiteral("Organization"));
        m_records = m_dir.filePath(QStringLiteral("records"));
        QVERIFY(QDir().mkpath(m_data));
        m_program = qEnvironmentVariable("LUMORA_DIST") + QStringLiteral("/bin/Kelvo3");
        QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
        // Comes before data.xml is written, because the address and port that go into it are
        // chosen by this start.
        QVERIFY2(m_sim.Start(QString::fromUtf8(kRoster)), qPrintable(m_sim.ErrorText()));
        Write(m_data + QStringLiteral("/data.xml"),
              QStringLiteral(
                  "<?xml version=\"1.0\"?><DeviceInfo><Device ID=\"7\" DevName=\"Gate 1\" Adress=\"%1\" Port=\"%2\" "
                  "UserName=\"admin\" PassWord=\"Adm1n-pass\"/></DeviceInfo>")
                  .arg(m_sim.Address(1))
                  .arg(m_sim.Port(1))
                  .toUtf8());
        Write(m_data + QStringLiteral("/backup.xml"), Channels(true));
        Write(m_data + QStringLiteral("/backupPeriod.xml"), WholeWeek());
        Write(m_data + QStringLiteral("/Config.ini"), "[Storage]\nBackupRecordPath=" + m_records.toUtf8() + "\n");
        // Child processes inherit this. The tests that start the program themselves give no data
        // folder on its command line.
        qputenv("LUMORA_KELVO_DATA", m_data.toUtf8());
    }

    void commandTexts_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("start") << 0 << QByteArray("qprocess::start\n");
        QTest::newRow("pause") << 1 << QByteArray("qprocess::pause\n");
        QTest::newRow("resum") << 2 << QByteArray("qprocess::resum\n");
        QTest::newRow("quite") << 3 << QByteArray("qprocess::quite\n");
        QTest::newRow("restart") << 4 << QByteArray("qprocess::restart\n");
        QTest::newRow("status") << 5 << QByteArray("qprocess::status\n");
    }
    void commandTexts()
    {
        QFETCH(int, index);
        QFETCH(QByteArray, text);
        // The old content must be replaced, not added to.
        QByteArray out = "kept";
        QVERIFY(CClient::BackupCommandText(index, out));
        QCOMPARE(out, text);
        // No command has the index -7, so a value still at -7 afterwards shows that the parser
        // left it alone.
        int parsed = -7;
        CClient::ParseBackupReply(text, parsed);
        QCOMPARE(parsed, index);
        // Case, a missing line feed or trailing text: no command.
        for (const QByteArray& bad : {text.toUpper(), text.chopped(1), text + "x", text.chopped(1) + " \n"}) {
            int kept = -7;
            CClient::ParseBackupReply(bad, kept);
            QCOMPARE(kept, -7);
        }
        QByteArray unchanged = "kept";
        // 6 is one past the last command and -1 one before the first; both must be refused with
        // the text left as it was.
        QVERIFY(!CClient::BackupCommandText(6, unchanged));
        QVERIFY(!CClient::BackupCommandText(-1, unchanged));
        QCOMPARE(unchanged, QByteArray("kept"));
    }

    // Start with a plan records; pause closes a file FFmpeg reads and indexes it; start records
    // again; restart re-reads the plan; quit ends the program; a start after the quit works.
    void commandTable()
    {
        // The application context is shared by the whole process, so the state an earlier test
        // left has to be cleared first.
        CAppContext::GetInstance()->nBackupState = 0;
        CAppContext::GetInstance()->bCloseWait = false;
        CClient client(Hooks());
        client.StartBackupProcess(true);
        QVERIFY(client.HasStartedProcess());
        QCOMPARE(State(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(NewestSize() > 0, 15000);
        // A second, larger size shows that pictures keep coming, where a size above 0 might be
        // just the file's header.
        const qint64 first = NewestSize();
        QTRY_VERIFY_WITH_TIMEOUT(NewestSize() > first, 15000); // growing

        int before = m_notified;
        client.SendPause();
        QVERIFY(Answered(before));
        QCOMPARE(State(), 3);
        // Checked without a retry: when the reply to the pause arrives, the row must already be in
        // the index.
        QCOMPARE(Rows(), Files().size()); // every file closed and indexed
        QVERIFY(Rows() >= 1);
        QVERIFY(FfmpegReads(m_records + QLatin1Char('/') + Files().last()));
        // The playback page's local search finds it.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QVERIFY(
            LocalSearch(m_data, 7, 0, now - 3600, now + 60).contains(m_records + QLatin1Char('/') + Files().last()));
        // The simulated camera has a channel 1 too, but the plan does not name it, so the search
        // must find nothing there.
        QVERIFY(LocalSearch(m_data, 7, 1, now - 3600, now + 60).isEmpty());

        before = m_notified;
        const int filesBefore = Files().size();
        client.SendStart();
        QVERIFY(Answered(before));
        QCOMPARE(State(), 2);
        // Recording after a pause goes to a new file; the closed one is not continued.
        QTRY_VERIFY_WITH_TIMEOUT(Files().size() == filesBefore + 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(NewestSize() > 0, 15000); // pictures in it: kept when it closes

        // The plan loses the channel: restart closes the file and starts none.
        Write(m_data + QStringLiteral("/backup.xml"), Channels(false));
        before = m_notified;
        client.SendRestart();
        // A restart reply raises no notice (see replyLines), so a status request follows it to
        // give the test an answer to wait for.
        client.Send(CKelvoLink::Status);
        QVERIFY(Answered(before));
        QCOMPARE(State(), 2); // restart itself changes nothing; the status says recording
        QCOMPARE(Files().size(), filesBefore + 1);
        // Equal counts show that the file open before the restart was closed and indexed.
        QCOMPARE(Rows(), Files().size());
        Write(m_data + QStringLiteral("/backup.xml"), Channels(true));
        before = m_notified;
        client.SendRestart();
        client.Send(CKelvoLink::Status);
        QVERIFY(Answered(before));
        QTRY_VERIFY_WITH_TIMEOUT(Files().size() == filesBefore + 2, 15000);

        const int closesBefore = m_closes;
        // False means that the started program has yet to end. The state is 0 at once all the
        // same, before the process is gone.
        QVERIFY(!client.QuitBackupProcess()); // the close waits for its end
        QCOMPARE(State(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!client.HasStartedProcess(), 20000);
        QCOMPARE(State(), 0);
        QVERIFY(m_informed.isEmpty());    // an end that was asked for is no breakdown
        QCOMPARE(m_closes, closesBefore); // not closing: nothing continued
        QCOMPARE(Rows(), Files().size());

        // The same client object must be able to start the program again after a quit.
        client.StartBackupProcess(true);
        QVERIFY(client.HasStartedProcess());
        QCOMPARE(State(), 2);
        Stop(client);
    }

    // The close sequence waits for the program's end and then goes on.
    void quitWhileClosing()
    {
        CAppContext::GetInstance()->nBackupState = 0;
        CClient client(Hooks());
        client.StartBackupProcess(false);
        QCOMPARE(State(), 3);
        // Noted after the start, so that a notice raised during the start is not taken for the
        // reply.
        const int notified = m_notified;
        QVERIFY(Answered(notified)); // the status reply of the fresh program
        QCOMPARE(State(), 3);
        // Has to be set before the program ends: with it the end calls continueClose, while in
        // commandTable, where it is false, the same quit leaves m_closes alone.
        CAppContext::GetInstance()->bCloseWait = true;
        const int closes = m_closes;
        QVERIFY(!client.QuitBackupProcess());
        QTRY_COMPARE_WITH_TIMEOUT(m_closes, closes + 1, 20000);
        QVERIFY(m_informed.isEmpty());
        CAppContext::GetInstance()->bCloseWait = false;
    }

    void killedProgramBreaksDown()
    {
        CAppContext::GetInstance()->nBackupState = 0;
        m_informed.clear();
        CClient client(Hooks());
        client.StartBackupProcess(true);
        // Guards the kill below: a process id of 0 would send SIGKILL to the test's own process
        // group.
        QVERIFY(client.ProcessId() > 0);
        ::kill(pid_t(client.ProcessId()), SIGKILL);
        // SIGKILL cannot be caught, so the program ends without a word. The client has to notice
        // the end itself, tell the user and set the state to 0.
        QTRY_VERIFY_WITH_TIMEOUT(!m_informed.isEmpty(), 20000);
        QCOMPARE(State(), 0);
        QVERIFY(!client.HasStartedProcess());
        // And it can be started again.
        client.StartBackupProcess(true);
        QVERIFY(client.HasStartedProcess());
        Stop(client);
        m_informed.clear();
    }

    // A system shutdown, a desktop logout or Ctrl+C ends the recording program as a quit does:
    // its file closed whole, read by FFmpeg and indexed, status 0.
    void systemEndClosesTheRecording_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void systemEndClosesTheRecording()
    {
        QFETCH(int, signalNumber);
        const int filesBefore = Files().size();
        QProcess own;
        own.setProcessChannelMode(QProcess::ForwardedChannels);
        // Started without a client. With "TimeRecord" it records at once; the attach test passes
        // "NoTimeRecord" and finds it paused.
        own.start(m_program, {QStringLiteral("admin"), QStringLiteral("TimeRecord")});
        QVERIFY(own.waitForStarted(10000));
        // Both conditions stand together because until the new file appears NewestSize() measures
        // one from an earlier test.
        QTRY_VERIFY_WITH_TIMEOUT(Files().size() == filesBefore + 1 && NewestSize() > 0, 15000);
        const qint64 first = NewestSize();
        QTRY_VERIFY_WITH_TIMEOUT(NewestSize() > first, 15000); // recording
        QCOMPARE(::kill(pid_t(own.processId()), signalNumber), 0);
        QVERIFY(own.waitForFinished(20000));
        // A signal left to its default action would show as CrashExit, so a normal exit with code
        // 0 proves that the program handled it.
        QCOMPARE(own.exitStatus(), QProcess::NormalExit);
        QCOMPARE(own.exitCode(), 0);
        QCOMPARE(Files().size(), filesBefore + 1);
        QCOMPARE(Rows(), Files().size());
        QVERIFY(FfmpegReads(m_records + QLatin1Char('/') + Files().last()));
        // A killed process would leave its socket file behind; its absence is another sign of an
        // orderly end.
        QVERIFY(!QFile::exists(CKelvoLink::SocketPath(m_data)));
    }

    // A copy started by itself is found (same user and program file) and asked for its state.
    void attachesToRunningCopy()
    {
        QProcess own;
        own.setProcessChannelMode(QProcess::ForwardedChannels);
        own.start(m_program, {QStringLiteral("admin"), QStringLiteral("NoTimeRecord")});
        QVERIFY(own.waitForStarted(10000));
        const QString socket = CKelvoLink::SocketPath(m_data);
        // The socket file shows that the copy is listening; a client that tried earlier might not
        // reach it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);
        QCOMPARE(CClient::FindRunningCopy(m_program), qint64(own.processId()));
        // Another program file of the same name is not it.
        QVERIFY(CClient::FindRunningCopy(m_dir.filePath(QStringLiteral("Kelvo3"))) == 0);

        CAppContext::GetInstance()->nBackupState = 0;
        CClient client(Hooks());
        const int before = m_notified;
        client.StartBackupProcess(true);
        QVERIFY(client.IsAttached());
        QVERIFY(!client.HasStartedProcess());
        // True from the second notice on, since Answered() asks for more than the number given.
        QVERIFY(Answered(before + 1));       // state set at once, then the reply
        QCOMPARE(State(), 3);                // it answered "paused"
        // True, unlike for a program the client started, yet the quit still reaches the copy,
        // which ends by itself with code 0 below.
        QVERIFY(client.QuitBackupProcess()); // nothing of ours to wait for
        QVERIFY(own.waitForFinished(15000));
        QCOMPARE(own.exitStatus(), QProcess::NormalExit);
        QCOMPARE(own.exitCode(), 0);
        QVERIFY(!QFile::exists(socket));
    }

    // Replies of a program that says something else: read by line, unknown lines change nothing.
    void replyLines_data()
    {
        // Chunks are what the fake program writes back, piece by piece; state and notices are what
        // the client must show afterwards, starting from state 0.
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("notices");
        QTest::newRow("greeting") << QList<QByteArray>{"hello there\n"} << 0 << 0;
        // A line that never gets its line feed is not acted on, even when the connection ends.
        QTest::newRow("no line feed") << QList<QByteArray>{"qprocess::start"} << 0 << 0;
        QTest::newRow("split pause") << QList<QByteArray>{"qprocess::pa", "use\n"} << 3 << 1;
        QTest::newRow("split start") << QList<QByteArray>{"qprocess::st", "art\n"} << 2 << 1;
        // Both lines count: the state goes to 3 and then to 2, with a notice for each.
        QTest::newRow("two lines") << QList<QByteArray>{"qprocess::pause\nqprocess::start\n"} << 2 << 2;
        QTest::newRow("unknown then pause") << QList<QByteArray>{"ready\nqprocess::pause\n"} << 3 << 1;
        QTest::newRow("resum") << QList<QByteArray>{"qprocess::resum\n"} << 2 << 1;
        // This and the next two texts are valid commands that ParseBackupReply knows, but as
        // replies they change no state and raise no notice.
        QTest::newRow("restart echo") << QList<QByteArray>{"qprocess::restart\n"} << 0 << 0;
        QTest::newRow("status echo") << QList<QByteArray>{"qprocess::status\n"} << 0 << 0;
        QTest::newRow("quite echo") << QList<QByteArray>{"qprocess::quite\n"} << 0 << 0;
    }
    void replyLines()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(int, state);
        QFETCH(int, notices);
        QTemporaryDir other;
        QLocalServer server;
        // The socket path follows from the data folder, so a folder of its own leads the client to
        // this server and not to a real program.
        const QString path = CKelvoLink::SocketPath(other.path());
        QVERIFY(server.listen(path));
        QByteArray received;
        connect(&server, &QLocalServer::newConnection, &server, [&] {
            QLocalSocket* s = server.nextPendingConnection();
            connect(s, &QLocalSocket::readyRead, s, [&received, s, chunks] {
                received += s->readAll();
                // A command may arrive in parts; the answer waits for its line feed.
                if (!received.endsWith('\n'))
                    return;
                for (const QByteArray& c : chunks) {
                    s->write(c);
                    // Pushes each chunk out before the next is written, so that the client can
                    // meet a line split over two reads.
                    s->flush();
                    s->waitForBytesWritten(1000);
                }
                s->disconnectFromServer(); // the client sees every chunk before the end
            });
        });
        CAppContext::GetInstance()->nBackupState = 0;
        CClient::Hooks h = Hooks();
        h.dataFolder = other.path();
        CClient client(h);
        const int before = m_notified;
        QVERIFY(client.Send(CKelvoLink::Start));
        QVERIFY(client.IsConnected());
        QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("qprocess::start\n"), 5000);
        // The end of the connection is the signal to compare. Rows that expect no change give no
        // notice that could be waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!client.IsConnected(), 5000);
        QCOMPARE(CAppContext::GetInstance()->nBackupState.load(), state);
        QCOMPARE(m_notified - before, notices);
    }

    void unreachableProgram()
    {
        QTemporaryDir other;
        CClient::Hooks h = Hooks();
        h.dataFolder = other.path();
        CClient client(h);
        // Set by hand to a running state, so that a failed send that touched it would show.
        CAppContext::GetInstance()->nBackupState = 2;
        QVERIFY(!client.Send(CKelvoLink::Pause)); // nobody listens: not sent
        QCOMPARE(CAppContext::GetInstance()->nBackupState.load(), 2);
        // Quitting clears the state even though no program could be told.
        QVERIFY(client.QuitBackupProcess()); // nothing under control: nothing to wait for
        QCOMPARE(CAppContext::GetInstance()->nBackupState.load(), 0);
    }

    void cleanupTestCase() { m_sim.Stop(); }
};

// Runs on a core application without a window system, so the test needs no display.
QTEST_GUILESS_MAIN(TestBackupClient)
#include "test_backupclient.moc"
