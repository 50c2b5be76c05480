// A Config.ini the operator made read-only (mode 0400, root included, also behind a symbolic link)
// is left byte for byte by every writer of the program: the settings save itself, a splitter's
// width, the remembered login, Switch user, the hint button, a cloud login's "remember", the
// settings page and the start's rename of alike names. The program log notes it once per file,
// however often writers try, and again once a save of it has succeeded in between.
#include "mainwindowfixture.h"
#include "savefailurefixture.h"

#include "core/privatefile.h"
#include "core/settingsedit.h"
#include "data/userreferences.h"
#include "pages/cloud/cloudremember.h"
#include "pages/login/logincheck.h"
#include "pages/settings/settingsvalues.h"
#include "widgets/keptsplitter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QtTest>

#include <sys/stat.h>

using namespace mwfixture;

namespace {
enum class Writer {
    Save, // CPrivateFile::CommitSettings as every writer calls it
    Splitter,
    RememberedLogin,
    SwitchUser,
    HintButton,
    CloudRemember,
    SettingsPage,
    StartRename,
};

const QByteArray kSeed = "[Login]\nUser=\"Guard \"\nAutoLogin=true\nRemeberPW=flase\n[Basic]\nInit=0\n";

// The program log as the writers leave it.
struct LogLines
{
    QMutex mutex;
    QStringList lines;
    QtMessageHandler previous = nullptr;
};

LogLines& Log()
{
    static LogLines log;
    return log;
}

void Capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        QMutexLocker lock(&Log().mutex);
        Log().lines << text;
    }
    if (Log().previous)
        Log().previous(type, context, text);
}

int Notes(const QString& file)
{
    QMutexLocker lock(&Log().mutex);
    return int(std::count_if(Log().lines.cbegin(), Log().lines.cend(), [&](const QString& line) {
        return line.contains(file) && line.contains(QLatin1String("read-only"));
    }));
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

int Mode(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool SetMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// What lies beside the settings file that a save could have left (copies, ".bad" copies).
QStringList Beside(const QString& file)
{
    const QFileInfo info(file);
    return info.absoluteDir().entryList({info.fileName() + QStringLiteral("*")},
                                        QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
} // namespace

Q_DECLARE_METATYPE(Writer)

class TestReadOnlyConfig : public QObject
{
    Q_OBJECT

    QString Config() const { return DataFolder() + QStringLiteral("/Config.ini"); }
    QString RealFile() const { return DataFolder() + QStringLiteral("/kept/settings.ini"); }

    // One try of the writer; false when it said it failed. What it told goes to said.
    static bool Attempt(Writer writer, const QString& config, FatherTabWidget* window, QStringList* said)
    {
        switch (writer) {
        case Writer::Save: {
            CSettingsEdit edit(config);
            edit.SetValue(QStringLiteral("Basic/Init"), 2);
            const bool saved = CPrivateFile::CommitSettings(edit);
            if (!saved && edit.Status() == QSettings::AccessError && edit.ReadOnly())
                *said << QStringLiteral("refused as read-only");
            // Dropped, as on any refusal: nothing of it is written later.
            if (edit.Contains(QStringLiteral("Basic/Init")) && edit.Value(QStringLiteral("Basic/Init")).toInt() == 2)
                *said << QStringLiteral("kept the refused change");
            return saved;
        }
        case Writer::Splitter: {
            // A width the handle rests at is written when the splitter goes at the latest.
            CKeptSplitter splitter(QStringLiteral("Test/TreeWidth"), 200, 100, 400);
            emit splitter.splitterMoved(250, 1);
            return true;
        }
        case Writer::RememberedLogin:
            return CLoginCheck::WriteSettings(config, {QStringLiteral("admin"), QStringLiteral("Pass-1"), true, true});
        case Writer::SwitchUser: window->slo_Switch_click(); return !FatherTabWidget::RestartAsksLogin();
        case Writer::HintButton: window->slot_hintbutton_click(); return true;
        case Writer::CloudRemember:
            return CCloudRemember::Write(config, QStringLiteral("NuvoP2P"),
                                         {true, QStringLiteral("account"), true, QStringLiteral("Pass-2")});
        case Writer::SettingsPage: {
            CSettingsValues values = CSettingsValues::FromContext(*CAppContext::GetInstance());
            values.init = 2;
            QString error;
            const bool saved = values.WriteConfig(config, &error);
            if (!error.isEmpty())
                *said << error;
            return saved;
        }
        case Writer::StartRename: {
            QVector<CUserReferences::Written> written;
            QString why;
            const QString folder = QFileInfo(config).absolutePath();
            // The login only: the record database and the name list are others' to follow.
            const QStringList others{folder + QStringLiteral("/ProcessInfo.db"),
                                     folder + QStringLiteral("/userlist.xml")};
            const bool followed = CUserReferences::Follow(
                folder, {{QStringLiteral("Guard "), QStringLiteral("Guard (2)"), true}}, others, &written, &why);
            if (!why.isEmpty())
                *said << why;
            return followed;
        }
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        Setup();
        Log().previous = qInstallMessageHandler(Capture);
    }
    void cleanupTestCase() { qInstallMessageHandler(Log().previous); }

    void init()
    {
        FreshStart();
        FatherTabWidget::ClearRestartRequest();
        QMutexLocker lock(&Log().mutex);
        Log().lines.clear();
    }

    void cleanup()
    {
        FatherTabWidget::ClearRestartRequest();
        SetMode(RealFile(), 0600);
        SetMode(Config(), 0600);
        // A save that succeeds: the next case's refusal of the same file is noted anew.
        CSettingsEdit edit(Config());
        edit.SetValue(QStringLiteral("Basic/Init"), 0);
        CPrivateFile::CommitSettings(edit);
        QFile::remove(Config());
        QFile::remove(RealFile());
    }

    void readOnlyConfigIsLeftByEveryWriter_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<bool>("linked");
        const QVector<QPair<const char*, Writer>> writers{
            {"settings save", Writer::Save},
            {"splitter width", Writer::Splitter},
            {"remembered login", Writer::RememberedLogin},
            {"switch user", Writer::SwitchUser},
            {"hint button", Writer::HintButton},
            {"cloud remember", Writer::CloudRemember},
            {"settings page", Writer::SettingsPage},
            {"start's rename", Writer::StartRename},
        };
        for (const auto& [name, writer] : writers) {
            QTest::addRow("%s", name) << writer << false;
            QTest::addRow("%s, behind a link", name) << writer << true;
        }
    }

    void readOnlyConfigIsLeftByEveryWriter()
    {
        QFETCH(Writer, writer);
        QFETCH(bool, linked);
        const QString config = Config();
        const QString file = linked ? RealFile() : config;
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile::remove(config);
        {
            QFile seed(file);
            QVERIFY(seed.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(seed.write(kSeed), kSeed.size());
        }
        if (linked)
            QVERIFY(QFile::link(file, config));
        QVERIFY(SetMode(file, 0400));
        const QStringList beside = Beside(file);

        QStringList informed;
        std::unique_ptr<FatherTabWidget> window;
        if (writer == Writer::SwitchUser || writer == Writer::HintButton)
            window = SaveFailureWindow([&informed](const QString& text) { informed << text; });
        QStringList said;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool done = Attempt(writer, config, window.get(), &said);
            QVERIFY2(!done || writer == Writer::Splitter || writer == Writer::HintButton,
                     qPrintable(QStringLiteral("try %1 said it saved").arg(attempt + 1)));
            QCOMPARE(Bytes(file), kSeed);
            QCOMPARE(Mode(file), 0400);
            QCOMPARE(QFileInfo(config).isSymLink(), linked);
        }
        QCOMPARE(Beside(file), beside);
        QCOMPARE(Notes(QFileInfo(file).absoluteFilePath()), 1);

        // What each writer tells beyond the log.
        switch (writer) {
        case Writer::Save: QCOMPARE(said, QStringList(2, QStringLiteral("refused as read-only"))); break;
        case Writer::SettingsPage:
            QCOMPARE(said.size(), 2);
            QVERIFY2(said.first().contains(Tr("Main.It is marked read-only and was left as it is."))
                         && said.first().contains(config),
                     qPrintable(said.first()));
            break;
        case Writer::StartRename:
            QCOMPARE(said, QStringList(2, QStringLiteral("Config.ini is read-only")));
            QVERIFY(!QFile::exists(config + QStringLiteral(".bad")));
            break;
        case Writer::SwitchUser:
            // The next start asks for a login whatever the file says.
            QVERIFY(FatherTabWidget::RestartAsksLogin());
            break;
        default: break;
        }

        // A save once the mark is taken off; marked again, the next refusal is noted anew.
        QVERIFY(SetMode(file, 0600));
        CSettingsEdit edit(config);
        edit.SetValue(QStringLiteral("Basic/Scale"), 1);
        QVERIFY(CPrivateFile::CommitSettings(edit));
        QVERIFY(Bytes(file).contains("Scale=1"));
        QCOMPARE(QFileInfo(config).isSymLink(), linked);
        QVERIFY(SetMode(file, 0400));
        const QByteArray saved = Bytes(file);
        Attempt(writer, config, window.get(), &said);
        QCOMPARE(Bytes(file), saved);
        QCOMPARE(Mode(file), 0400);
        QCOMPARE(Notes(QFileInfo(file).absoluteFilePath()), 2);
    }
};

QTEST_MAIN(TestReadOnlyConfig)
#include "test_readonlyconfig.moc"
