// The system settings dialog offscreen over a temporary program tree: the load rules from a seeded
// Config.ini, the keys a save writes, what keeps a save from happening, backup and restore files,
// the start entry with the desktop session, the restart question and the right that opens it.
#include "widgetfixture.h"

#include "../core/filesizelimit.h"

#include "core/appcontext.h"
#include "core/privatefile.h"
#include "core/settingsedit.h"
#include "core/blowfish.h"
#include "core/configentries.h"
#include "core/devicepassword.h"
#include "core/initlanguage.h"
#include "data/storageindex.h"
#include "handles/recorddisklook.h"
#include "pages/settings/autostart.h"
#include "pages/settings/systemconfig.h"
#include "widgets/filelineedit.h"
#include "widgets/keptsplitter.h"

#include "foldermark.h"
#include "kelvoindex.h"
#include "testdisks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {
// What the dialog asked of the world outside it.
struct Recorder
{
    QStringList informed;
    QStringList asked;
    QStringList notices; // "<parent or none>|text"
    int restarts = 0;
    int floatAlarm = 0;
    bool answer = true;
    QString backupFile;
    int backupChosen = 0; // the backup chooser opened
    QString restoreFile;
    QDialog* ran = nullptr;
    bool ranModal = false;
    QSize ranSize;
    int folderNoticeMs = 5000;
    // The record disks' side, which the look and the take reach off the window's thread.
    struct DiskSide
    {
        std::mutex mutex;
        QStringList away;                        // record folders whose disk is away
        QStringList taken;                       // folders whose disk now there was taken
        QString takeError;                       // the take's refusal; empty: taken
        std::atomic<bool> slowFolder{false};     // the look waits for the gate, as a folder that stops answering
        std::atomic<bool> lookedOnWindow{false}; // a look ran on the window's thread
        QSemaphore gate;
        QStringList Taken()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return taken;
        }
    };
    std::shared_ptr<DiskSide> disk = std::make_shared<DiskSide>();
    // The check of the settings' folders, held as a folder on a share that stops answering: the
    // first check waits (at most 10 s) until answered, then every check gives the folder's answer.
    struct FolderSide
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool hold = false;
        bool answered = false;
        int held = 0;                // checks that waited
        QHash<QString, QString> why; // a folder's answer; none: it can be used
        QStringList checked;         // every folder checked, in order
        bool checkedOnWindow = false;
        // Under the lock: wakes the other side, then waits at most seconds for done.
        template <class Done>
        bool Until(std::unique_lock<std::mutex>& lock, int seconds, Done done)
        {
            changed.notify_all();
            return changed.wait_for(lock, std::chrono::seconds(seconds), done);
        }
        bool Held()
        {
            std::unique_lock<std::mutex> lock(mutex);
            return Until(lock, 20, [this] { return held > 0; });
        }
        void Answer()
        {
            std::unique_lock<std::mutex> lock(mutex);
            answered = true;
            changed.notify_all();
        }
        int Checks(const QString& folder)
        {
            const std::lock_guard<std::mutex> lock(mutex);
            return int(checked.count(folder));
        }
    };
    std::shared_ptr<FolderSide> folders = std::make_shared<FolderSide>();

    CSystemConfigEnv Env(const QString& program)
    {
        CSystemConfigEnv env;
        env.menuRight = [] { return CSystemConfig::kSystemConfigRight; };
        env.askRestart = [this] { ++restarts; };
        env.showFloatAlarm = [this] { ++floatAlarm; };
        env.inform = [this](const QString& t) { informed << t; };
        env.ask = [this](const QString& t) {
            asked << t;
            return answer;
        };
        env.notice = [this](QWidget* parent, const QString& t) {
            notices << (parent ? QStringLiteral("dialog|") : QStringLiteral("none|")) + t;
        };
        env.chooseBackupFile = [this](QWidget*) {
            ++backupChosen;
            return backupFile;
        };
        env.chooseRestoreFile = [this](QWidget*) { return restoreFile; };
        env.runModal = [this](QDialog* d) {
            ran = d;
            ranModal = d->isModal();
            ranSize = d->size();
        };
        env.playSound = [](const QString&) {};
        env.programPath = program;
        env.folderNoticeMs = folderNoticeMs;
        env.recordDiskAway = [disk = disk](const QString& folder) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                disk->lookedOnWindow = true;
            if (disk->slowFolder)
                disk->gate.tryAcquire(1, 20000);
            std::lock_guard<std::mutex> lock(disk->mutex);
            return disk->away.contains(folder);
        };
        env.folderProblem = [folders = folders](const QString& path) {
            std::unique_lock<std::mutex> lock(folders->mutex);
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                folders->checkedOnWindow = true;
            folders->checked << path;
            if (folders->hold && !folders->answered && folders->held == 0) {
                ++folders->held;
                folders->Until(lock, 10, [&] { return folders->answered; });
            }
            return folders->why.contains(path) ? folders->why.value(path) : CSettingsValues::FolderProblem(path);
        };
        env.takeRecordDisk = [disk = disk](const QString& folder, QString* error) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                disk->lookedOnWindow = true;
            std::lock_guard<std::mutex> lock(disk->mutex);
            if (!disk->takeError.isEmpty()) {
                *error = disk->takeError;
                return false;
            }
            disk->taken << folder;
            disk->away.removeAll(folder);
            return true;
        };
        return env;
    }
};

QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}
} // namespace

class TestSystemConfig : public QObject
{
    Q_OBJECT

    QTemporaryDir m_xdg;
    QTemporaryDir m_files;
    Recorder m_rec;
    std::unique_ptr<CSystemConfig> m_dialog;

    CAppContext* Ctx() { return CAppContext::GetInstance(); }
    QString ConfigPath() { return Ctx()->strDataFolder + QStringLiteral("/Config.ini"); }
    QString Program() { return m_files.filePath(QStringLiteral("opt/lumora/bin/lumora")); }

    void Seed(const QByteArray& text)
    {
        QFile::setPermissions(ConfigPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile f(ConfigPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[style]\nstyle=1\n[System]\nLanguage=English\n");
        f.write(text);
        f.close();
        Ctx()->ReadConfigIni();
        Ctx()->nStyle = 1;
    }

    CSystemConfig* Open()
    {
        m_dialog.reset(new CSystemConfig(nullptr, m_rec.Env(Program())));
        m_dialog->resize(800, 600);
        m_dialog->show();
        return m_dialog.get();
    }

    template <class W>
    W* Get(const char* name)
    {
        W* w = m_dialog->findChild<W*>(QString::fromLatin1(name));
        if (!w)
            qWarning("no widget %s", name);
        return w;
    }

    QString Ini(const char* key)
    {
        QSettings ini(ConfigPath(), QSettings::IniFormat);
        return ini.value(QString::fromLatin1(key)).toString();
    }

    // Every key of Config.ini holds its value.
    void ExpectIni(std::initializer_list<std::pair<const char*, const char*>> expected)
    {
        for (const auto& e : expected)
            QVERIFY2(Ini(e.first) == QString::fromLatin1(e.second),
                     qPrintable(QStringLiteral("%1 = %2").arg(QString::fromLatin1(e.first), Ini(e.first))));
    }

    QString WriteFile(const char* name, const QByteArray& text)
    {
        const QString path = m_files.filePath(QString::fromLatin1(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        f.write(text);
        return path;
    }

    QByteArray ReadConfigBytes()
    {
        QFile f(ConfigPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // At the left end, where a check box or radio button has its mark (a stretched one takes no
    // click beyond its text).
    // A save or a restore is waited for until its folders answered, unless held.
    void Click(const char* name, bool waitForFolders = true)
    {
        QAbstractButton* b = Get<QAbstractButton>(name);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
        if (waitForFolders)
            QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->LookingAtFolders(), 20000);
    }

    // The dialog as the title row runs it: modal, destroyed once it returns. button is clicked in
    // its loop; the loop ends by itself after 30 s whatever happens.
    void RunModal(CSystemConfigEnv env, const char* button)
    {
        env.runModal = [button](QDialog* dialog) {
            QTimer::singleShot(0, dialog, [dialog, button] {
                auto* b = dialog->findChild<QAbstractButton*>(QString::fromLatin1(button));
                if (b)
                    b->click();
            });
            QTimer::singleShot(30000, dialog, &QDialog::reject);
            dialog->exec();
        };
        QVERIFY(CSystemConfig::Open(env));
    }

    QString DiskQuestion(const QString& folder)
    {
        return Tr("Main.The disk that held the recordings of %1 is not there. Record onto the disk now at %1? The "
                  "recordings of the other disk stay in the index and are found again when it is back.")
            .arg(QDir::toNativeSeparators(folder));
    }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        QVERIFY(m_xdg.isValid());
        QVERIFY(m_files.isValid());
        qputenv("XDG_CONFIG_HOME", m_xdg.path().toUtf8());
        // A second language beside English, so that a language can be changed.
        const QString root = widgetfixture::Root().path();
        QVERIFY(QDir(root).mkpath(QStringLiteral("Language")));
        QVERIFY(QFile::copy(widgetfixture::DistFolder() + QStringLiteral("/Language/English.ini"),
                            root + QStringLiteral("/Language/English.ini")));
        QFile second(root + QStringLiteral("/Language/Second.ini"));
        QVERIFY(second.open(QIODevice::WriteOnly));
        second.write("[Info]\nLanguage=Second\n[String]\n");
        second.close();
        QVERIFY(CInitLanguage::GetInstance()->Init(root + QStringLiteral("/bin")));
        QVERIFY(CInitLanguage::GetInstance()->SelectLanguage(ConfigPath()));
        QVERIFY(QDir().mkpath(m_files.filePath(QStringLiteral("pictures"))));
        QVERIFY(QDir().mkpath(m_files.filePath(QStringLiteral("records"))));
    }

    void init()
    {
        m_dialog.reset();
        m_rec = Recorder();
        QFile::remove(CAutoStart::EntryPath());
        Seed(QByteArray());
    }

    // The value each control shows for a seeded Config.ini.
    void loadRules_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("adjusted"); // the save will have to ask first
        auto row = [](const char* name, const char* config, const char* widget, const char* property,
                      const QVariant& expected, bool adjusted) {
            QTest::newRow(name) << QByteArray(config) << QString::fromLatin1(widget) << QString::fromLatin1(property)
                                << expected << adjusted;
        };
        row("init 2", "[Basic]\nInit=2\n", "cmbInit", "currentIndex", 2, false);
        // Out of range in Config.ini: the start took the default, which the dialog shows as it is.
        row("init 3 shows the new page", "[Basic]\nInit=3\n", "cmbInit", "currentIndex", 0, false);
        row("replay 7 shows 5", "[Basic]\nReplayTime=7\n", "cmbReplayTime", "currentIndex", 1, true);
        row("replay 15", "[Basic]\nReplayTime=15\n", "cmbReplayTime", "currentIndex", 3, false);
        row("replay 100 shows 1", "[Basic]\nReplayTime=100\n", "cmbReplayTime", "currentIndex", 0, false);
        row("replay 60", "[Basic]\nReplayTime=60\n", "cmbReplayTime", "currentIndex", 5, false);
        row("alarm log 365 keeps", "[Logs]\nAlarmLogSaveTime=365\n", "spbAlarmLogSV", "value", 0, false);
        row("time pack 200 shows 0", "[Storage]\nTimePackInterval=200\n", "spbTimePackInterval", "value", 0, false);
        row("handle pack 120", "[Storage]\nHandlePackInterval=120\n", "spbHandlePackInterval", "value", 120, false);
        row("negative shows 0", "[Storage]\nMiniLimitSpace=-5\n", "spbMinLimitSpace", "value", 0, false);
        row("check date 9 shows every day", "[System]\nCheckDate=9\n", "cmbCheckTime", "currentIndex", 0, false);
        row("check date 7", "[System]\nCheckDate=7\n", "cmbCheckTime", "currentIndex", 7, false);
        row("check time 08:30", "[System]\nCheckTime=08:30\n", "timeeditCheckTime", "text", QStringLiteral("8:30"),
            false);
        row("check off disables the day", "[System]\nisCheck=false\n", "cmbCheckTime", "enabled", false, false);
        // Without a stored time: the time shown is saved only after the save asked.
        row("check on enables the day", "[System]\nisCheck=true\n", "cmbCheckTime", "enabled", true, true);
        row("check on with its time", "[System]\nisCheck=true\nCheckTime=08:30\n", "cmbCheckTime", "enabled", true,
            false);
        row("picture 1", "[Storage]\nPicture=1\n", "rdbBMP", "checked", true, false);
        row("picture 5 checks JPEG", "[Storage]\nPicture=5\n", "rdbJPEG", "checked", true, false);
        row("picture 5 checks no BMP", "[Storage]\nPicture=5\n", "rdbBMP", "checked", false, false);
        row("record 1", "[Storage]\nRecord=1\n", "rdbAVi", "checked", true, false);
        row("record 2", "[Storage]\nRecord=2\n", "rdbMP4", "checked", true, false);
        row("max type true", "[System]\nMaxtype=true\n", "rdbFullScreen", "checked", true, false);
        row("max type other", "[System]\nMaxtype=yes\n", "rdbMaxWindow", "checked", true, false);
        row("bool exact true", "[Alarm]\nAcceptAll=true\n", "ckbAcceptAll", "checked", true, false);
        row("bool True is false", "[Alarm]\nAcceptAll=True\n", "ckbAcceptAll", "checked", false, false);
        row("motion sound first", "[Alarm]\nAlarm_Motion=/s/motion.wav\nAlarm_Alarm=/s/in.wav\n", "lineSoundPath",
            "text", QStringLiteral("/s/motion.wav"), false);
        row("picture folder", "[Storage]\nPicturePath=/srv/pictures\n", "linePicturePath", "text",
            QStringLiteral("/srv/pictures"), false);
        row("unknown language takes the first", "[System]\nLanguage=Klingon\n", "cmbLanguage", "currentIndex", 0, true);
        row("device port", "[Device]\nPort=37777\n", "linePort", "text", QStringLiteral("37777"), false);
        // Not a port: the start named it and dropped it, so the dialog has nothing to show.
        row("device port 999999", "[Device]\nPort=999999\n", "linePort", "text", QString(), false);
    }
    void loadRules()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, widget);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        QFETCH(bool, adjusted);
        // Later groups win in the INI reader, so the row's own [System] comes after the seed's.
        Seed(config);
        Open();
        QObject* w = m_dialog->findChild<QObject*>(widget);
        QVERIFY(w);
        QCOMPARE(w->property(property.toLatin1().constData()), expected);
        QCOMPARE(!m_dialog->AdjustedFields().isEmpty(), adjusted);
        // Filling the controls ran nothing that writes or tells.
        QVERIFY(m_rec.informed.isEmpty() && m_rec.notices.isEmpty() && m_rec.restarts == 0);
    }

    // The alarm-input choice shows its own path; the device defaults follow their box.
    void controlsFollowTheirChoices()
    {
        Seed("[Alarm]\nAlarm_Motion=/s/motion.wav\nAlarm_Alarm=/s/in.wav\n");
        Open();
        auto* kinds = Get<QComboBox>("cmbAlarmType");
        kinds->setCurrentIndex(kinds->findData(0));
        QCOMPARE(Get<QLineEdit>("lineSoundPath")->text(), QStringLiteral("/s/in.wav"));
        QVERIFY(Get<QLineEdit>("linePort")->isEnabled());
        Click("ckbAutoFill");
        Click("ckbAutoFill");
        QVERIFY(!Get<QLineEdit>("linePort")->isEnabled());
        QVERIFY(!Get<QLineEdit>("linePassWord")->isEnabled());
        QCOMPARE(Get<QLineEdit>("linePassWord")->echoMode(), QLineEdit::Password);
    }

    // Edited controls and the keys a save writes; the settings object follows at once.
    void saveWritesTheKeyTable()
    {
        Seed("[Login]\nUser=admin\n[Alarm]\nAlarm_SoundDetect=/s/detect.wav\nAlarm_Sys=/s/sys.wav\n"
             "[Storage]\nPicture=0\nRecord=0\n[Logs]\nSystemLogSaveTime=30\n");
        Open();
        Get<QComboBox>("cmbInit")->setCurrentIndex(1);
        Click("ckbAutoLogin");
        Get<QComboBox>("cmbReplayTime")->setCurrentIndex(4);
        Click("ckbAcceptAll");
        Click("ckbEventDialog");
        Click("ckbAutoFill");
        Get<QLineEdit>("linePort")->setText(QStringLiteral("37777"));
        Get<QLineEdit>("lineUserName")->setText(QStringLiteral("operator"));
        Get<QLineEdit>("linePassWord")->setText(QStringLiteral("S3cret,pw"));
        Click("ckbCheckTime");
        Get<QComboBox>("cmbCheckTime")->setCurrentIndex(3);
        Get<QTimeEdit>("timeeditCheckTime")->setTime(QTime(7, 5));
        Click("rdbFullScreen");
        Get<QLineEdit>("linePicturePath")->setText(m_files.filePath(QStringLiteral("pictures")));
        // A folder still to come, in a folder that can be written: made where it is first used.
        Get<QLineEdit>("lineHandleRdPath")->setText(m_files.filePath(QStringLiteral("later/records")));
        Click("rdbBMP");
        Click("rdbMP4");
        Get<QSpinBox>("spbHandlePackInterval")->setValue(45);
        Get<QSpinBox>("spbAlarmLogSV")->setValue(14);
        Click("ckbisCover");
        auto* kinds = Get<QComboBox>("cmbAlarmType");
        kinds->setCurrentIndex(kinds->findData(3));
        Get<QLineEdit>("lineSoundPath")->setText(QStringLiteral("/s/lost.wav"));

        Click("btnApple");
        QVERIFY2(m_rec.informed.isEmpty(), qPrintable(m_rec.informed.join('\n')));
        ExpectIni({
            {"Basic/Init", "1"},
            {"Login/AutoLogin", "true"},
            {"Basic/AutoPower", "false"},
            {"Basic/ReplayTime", "30"},
            {"Alarm/AcceptAll", "true"},
            {"Alarm/EventDialog", "true"},
            {"Alarm/PopDialog", "false"},
            {"Alarm/Alarm_Lost", "/s/lost.wav"},
            {"Alarm/Alarm_SoundDetect", "/s/detect.wav"},
            {"Alarm/Alarm_Sys", "/s/sys.wav"},
            {"Device/AutoFill", "true"},
            {"Device/Port", "37777"},
            {"Device/UserName", "operator"},
            {"System/isCheck", "true"},
            {"System/CheckDate", "3"},
            {"System/CheckTime", "07:05"},
            {"System/Language", "English"},
            {"System/Maxtype", "true"},
            {"Storage/Picture", "1"},
            {"Storage/Record", "2"},
            {"Storage/HandlePackInterval", "45"},
            {"Storage/isCover", "true"},
            {"Logs/AlarmLogSaveTime", "14"},
            {"Logs/SystemLogSaveTime", "30"},
            {"Login/User", "admin"},
            {"style/style", "1"},
        });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(Ini("Storage/PicturePath"), m_files.filePath(QStringLiteral("pictures")));
        QCOMPARE(Ini("Storage/HandleRecordPath"), m_files.filePath(QStringLiteral("later/records")));
        // The password is enciphered in the file, never there as typed.
        const QString stored = Ini("Device/PassWord");
        QVERIFY(!stored.isEmpty());
        QVERIFY(!ReadConfigBytes().contains("S3cret"));
        QString plain;
        QVERIFY(DecryptPasswordFromHex(stored, plain, QLatin1String(kDevicePasswordSuffix)));
        QCOMPARE(plain, QStringLiteral("S3cret,pw"));
        // The settings object holds the new values, the device defaults included.
        QCOMPARE(Ctx()->nInit, 1);
        QCOMPARE(Ctx()->nReplayTime, 30);
        QCOMPARE(Ctx()->bAcceptAll, true);
        QCOMPARE(Ctx()->Text(&CAppContext::strDevicePort), QStringLiteral("37777"));
        QCOMPARE(Ctx()->Text(&CAppContext::strDeviceUserName), QStringLiteral("operator"));
        QCOMPARE(Ctx()->Text(&CAppContext::strDevicePassWord), QStringLiteral("S3cret,pw"));
        QCOMPARE(Ctx()->Text(&CAppContext::strPicturePath), m_files.filePath(QStringLiteral("pictures")));
        QCOMPARE(Ctx()->AlarmSound(3), QStringLiteral("/s/lost.wav"));
        QCOMPARE(Ctx()->nPicture, 1);
        // A new start reads the same: the password deciphers.
        Ctx()->ReadConfigIni();
        QCOMPARE(Ctx()->Text(&CAppContext::strDevicePassWord), QStringLiteral("S3cret,pw"));
        QCOMPARE(m_rec.notices,
                 QStringList{QStringLiteral("dialog|") + Tr("Main.System config is saved successfully.")});
        QCOMPARE(m_rec.floatAlarm, 1);
        QCOMPARE(m_rec.restarts, 0);
        QVERIFY(m_rec.asked.isEmpty());
    }

    // Sound edits live in the dialog until a save; Cancel forgets them.
    void soundsKeptUntilSaved()
    {
        Seed("[Alarm]\nAlarm_Motion=/s/old.wav\n");
        Open();
        auto* kinds = Get<QComboBox>("cmbAlarmType");
        auto* path = Get<QLineEdit>("lineSoundPath");
        path->setText(QStringLiteral("/s/motion.wav"));
        kinds->setCurrentIndex(kinds->findData(3));
        path->setText(QStringLiteral("/s/lost.wav"));
        kinds->setCurrentIndex(kinds->findData(1));
        QCOMPARE(path->text(), QStringLiteral("/s/motion.wav"));
        Click("btnCancel");
        QCOMPARE(Ini("Alarm/Alarm_Motion"), QStringLiteral("/s/old.wav"));
        QCOMPARE(Ini("Alarm/Alarm_Lost"), QString());
        Open();
        QCOMPARE(Get<QLineEdit>("lineSoundPath")->text(), QStringLiteral("/s/old.wav"));
        Get<QLineEdit>("lineSoundPath")->setText(QStringLiteral("/s/motion.wav"));
        kinds = Get<QComboBox>("cmbAlarmType");
        kinds->setCurrentIndex(kinds->findData(3));
        Get<QLineEdit>("lineSoundPath")->setText(QStringLiteral("/s/lost.wav"));
        Click("btnSave");
        QCOMPARE(Ini("Alarm/Alarm_Motion"), QStringLiteral("/s/motion.wav"));
        QCOMPARE(Ini("Alarm/Alarm_Lost"), QStringLiteral("/s/lost.wav"));
        QCOMPARE(m_rec.notices, QStringList{QStringLiteral("none|") + Tr("Main.System config is saved successfully.")});
    }

    // A Config.ini that starts with a byte-order mark (as many editors write it), and folder fields
    // left empty (a Config.ini cut short before its folders): the save succeeds, the file reads back
    // whole, and no folder is written empty: the one the first run makes is used.
    void saveOverMarkedOrEmptyFolders_data()
    {
        QTest::addColumn<bool>("mark");
        QTest::newRow("byte-order mark") << true;
        QTest::newRow("folders empty") << false;
    }
    void saveOverMarkedOrEmptyFolders()
    {
        QFETCH(bool, mark);
        {
            QFile f(ConfigPath());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(mark ? "\xEF\xBB\xBF" : "")
                    + "[style]\nstyle=1\n[System]\nLanguage=English\n[Alarm]\nAcceptAll=false\n");
        }
        Ctx()->ReadConfigIni();
        Open();
        Click("ckbAcceptAll");
        for (const char* name : {"linePicturePath", "lineHandleRdPath", "lineRemoteRdPath", "lineBackupRdPath"})
            Get<QLineEdit>(name)->clear();
        Click("btnApple");
        QVERIFY2(m_rec.informed.isEmpty(), qPrintable(m_rec.informed.join('\n')));
        QCOMPARE(QSettings(ConfigPath(), QSettings::IniFormat).status(), QSettings::NoError);
        const QString data = Ctx()->strDataFolder;
        ExpectIni({{"Alarm/AcceptAll", "true"}, {"style/style", "1"}, {"System/Language", "English"}});
        QCOMPARE(Ini("Storage/PicturePath"), data + QStringLiteral("/Picture"));
        QCOMPARE(Ini("Storage/HandleRecordPath"), data + QStringLiteral("/HandleRecord"));
        QCOMPARE(Ini("Storage/RemoteRecordPath"), data + QStringLiteral("/RemoteRecord"));
        QCOMPARE(Ini("Storage/BackupRecordPath"), data + QStringLiteral("/BackupRecordPath"));
        QCOMPARE(Ctx()->Text(&CAppContext::strHandleRecordPath), data + QStringLiteral("/HandleRecord"));
        QVERIFY(ReadConfigBytes().endsWith('\n'));
    }

    // A save, even of unchanged settings, while a record folder's disk is away asks once for that
    // folder whether the disk now there is the record disk: Yes takes it, No changes nothing, a
    // refused take is told. Folders whose disk is there are not asked about.
    void awayRecordDiskOfferedOnSave_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("takeError");
        QTest::addColumn<bool>("apply");
        QTest::newRow("yes, saved") << true << QString() << false;
        QTest::newRow("yes, applied") << true << QString() << true;
        QTest::newRow("no") << false << QString() << false;
        QTest::newRow("yes, refused") << true << QStringLiteral("the index is held") << false;
    }
    void awayRecordDiskOfferedOnSave()
    {
        QFETCH(bool, answer);
        QFETCH(QString, takeError);
        QFETCH(bool, apply);
        const QString records = m_files.filePath(QStringLiteral("records"));
        Seed(QStringLiteral("[Storage]\nHandleRecordPath=%1\nBackupRecordPath=%1/\nPicturePath=%2\n")
                 .arg(records, m_files.filePath(QStringLiteral("pictures")))
                 .toUtf8());
        m_rec.disk->away = {records};
        m_rec.answer = answer;
        m_rec.disk->takeError = takeError;
        Open();
        Click(apply ? "btnApple" : "btnSave");
        // One question for the folder both recording settings name, once the look answered.
        QTRY_VERIFY_WITH_TIMEOUT(!m_rec.asked.isEmpty(), 10000);
        QCOMPARE(m_rec.asked,
                 QStringList{Tr("Main.The disk that held the recordings of %1 is not there. Record onto the disk now "
                                "at %1? The recordings of the other disk stay in the index and are found again when "
                                "it is back.")
                                 .arg(QDir::toNativeSeparators(records))});
        QVERIFY(m_rec.asked.constFirst().contains(records));
        CRecordDiskLook* look = m_dialog->findChild<CRecordDiskLook*>();
        QVERIFY(look);
        QTRY_COMPARE_WITH_TIMEOUT(look->Pending(), 0, 10000);
        QCOMPARE(m_rec.disk->Taken(), answer && takeError.isEmpty() ? QStringList{records} : QStringList());
        QCOMPARE(m_rec.informed, takeError.isEmpty() ? QStringList() : QStringList{takeError});
        // The settings are saved whatever the answer.
        QCOMPARE(Ini("Storage/HandleRecordPath"), records);
        QVERIFY(!m_rec.disk->lookedOnWindow);

        // Once the disk is taken (or there), a save asks nothing.
        if (m_rec.disk->Taken().isEmpty())
            return;
        m_rec.asked.clear();
        Open();
        Click("btnApple");
        look = m_dialog->findChild<CRecordDiskLook*>();
        QVERIFY(look);
        QTRY_COMPARE_WITH_TIMEOUT(look->Pending(), 0, 10000);
        QVERIFY(m_rec.asked.isEmpty());
        QCOMPARE(m_rec.disk->Taken(), QStringList{records});
    }

    // A record folder that stops answering (a network share) holds the settings' look, never the
    // window: Save returns at once, the settings are saved once the folders answered, and the dialog
    // stays open, naming the record folder it waits on, until the folder answers and the question
    // was asked (No here: nothing taken); then it closes.
    void slowRecordFolderNeverHoldsTheSave()
    {
        const QString records = m_files.filePath(QStringLiteral("slow"));
        Seed(QStringLiteral("[Storage]\nHandleRecordPath=%1\n").arg(records).toUtf8());
        m_rec.disk->away = {records};
        m_rec.answer = false;
        m_rec.disk->lookedOnWindow = false;
        m_rec.disk->slowFolder = true;
        m_rec.folderNoticeMs = 1000;
        auto open = qScopeGuard([this] {
            m_rec.disk->slowFolder = false;
            m_rec.disk->gate.release(4);
        });
        Open();
        QElapsedTimer clicked;
        clicked.start();
        Click("btnSave", false);
        QVERIFY2(clicked.elapsed() < 1000, qPrintable(QString::number(clicked.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(Ini("Storage/HandleRecordPath"), records, 10000);
        QVERIFY(m_rec.asked.isEmpty());
        const QString waiting = Tr("Main.The settings were saved. The record folder %1 does not answer yet; whether "
                                   "the disk there is its record disk is asked once it does.");
        QTRY_COMPARE_WITH_TIMEOUT(m_rec.notices, QStringList{QStringLiteral("dialog|") + waiting.arg(records)}, 10000);
        QVERIFY(m_dialog->isVisible());
        QVERIFY(m_dialog->LookingAtFolders());
        QVERIFY(m_rec.asked.isEmpty());
        Click("btnSave", false);        // one look at a time
        m_rec.disk->slowFolder = false; // the folder answers again
        m_rec.disk->gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(m_rec.asked, QStringList{DiskQuestion(records)}, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isVisible(), 20000);
        QVERIFY(m_rec.disk->Taken().isEmpty());
        QCOMPARE(m_rec.notices.constLast(), QStringLiteral("none|") + Tr("Main.System config is saved successfully."));
        QVERIFY(!m_rec.disk->lookedOnWindow);
    }

    // The question for a record folder whose disk is away reaches the operator before the dialog
    // goes: Save (and a restore's save) keep the dialog open until the disks' look answered, the
    // questions were asked and the disk taken, then close. The dialog runs as the title row runs it
    // (destroyed once it returns).
    void awayDiskAskedBeforeSaveCloses_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("save") << QStringLiteral("btnSave");
        QTest::newRow("restore") << QStringLiteral("btnRestore");
    }
    void awayDiskAskedBeforeSaveCloses()
    {
        QFETCH(QString, button);
        const bool restore = button == QLatin1String("btnRestore");
        const QString records = m_files.filePath(QStringLiteral("records"));
        const QString pictures = m_files.filePath(QStringLiteral("pictures"));
        Seed(QStringLiteral("[Storage]\nHandleRecordPath=%1\nBackupRecordPath=%1\nPicturePath=%2\n")
                 .arg(records, pictures)
                 .toUtf8());
        m_rec.disk->away = {records};
        m_rec.answer = true;
        m_rec.restoreFile = WriteFile("disk.ini", "[Orlix]\nConfigType=SystemConfig\n[Logs]\nAlarmLogSaveTime=12\n");
        RunModal(m_rec.Env(Program()), button.toLatin1().constData());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_rec.asked.size(), restore ? 2 : 1);
        QCOMPARE(m_rec.asked.constLast(), DiskQuestion(records));
        QCOMPARE(m_rec.disk->Taken(), QStringList{records});
        const QString done = restore ? Tr("Main.System config is restore successfully.")
                                     : Tr("Main.System config is saved successfully.");
        QCOMPARE(m_rec.notices, QStringList{QStringLiteral("none|") + done});
        QVERIFY(m_rec.informed.isEmpty());
        QCOMPARE(Ini("Storage/HandleRecordPath"), records);
        if (restore)
            QCOMPARE(Ini("Logs/AlarmLogSaveTime"), QStringLiteral("12"));
        QVERIFY(!m_rec.disk->lookedOnWindow);
    }

    // Both programs record onto disk A at the record folder; A goes (unmounted lazily) and an empty
    // disk B is put in its place (without root: the folder emptied of A's mark). Neither program
    // records onto B unasked. Save in the dialog as the title row runs it asks, and after Yes the
    // client's record folder is claimed and the backup program's index claims it too (its next
    // look), both by B's mark.
    void takenDiskRecordedByBothPrograms_data()
    {
        QTest::addColumn<bool>("disks");
        QTest::newRow("folder emptied") << false;
        QTest::newRow("real disks") << true;
    }
    void takenDiskRecordedByBothPrograms()
    {
        QFETCH(bool, disks);
        CTestDisks mounts;
        if (disks && !CTestDisks::WhyNot().isEmpty())
            QSKIP(qPrintable(CTestDisks::WhyNot()));
        const QString data = Ctx()->strDataFolder;
        const QString records = m_files.filePath(disks ? QStringLiteral("diskA") : QStringLiteral("folderA"));
        QVERIFY(QDir().mkpath(records));
        if (disks)
            QVERIFY(mounts.MountTmpfs(records));
        CStorageIndex* index = CStorageIndex::GetInstance();
        auto drop = qScopeGuard([] { CStorageIndex::DestroyInstance(); });
        CKelvoIndex kelvo(data);
        QString error;
        QVERIFY(index->ClaimFolder(records));
        QVERIFY2(kelvo.ClaimFolder(records, &error), qPrintable(error));
        const QString markA = index->KnownMark(records);
        QVERIFY(!markA.isEmpty());
        QCOMPARE(kelvo.ClaimedMark(), markA);

        if (disks) {
            QVERIFY(mounts.Unmount(records));
            QVERIFY(mounts.MountTmpfs(records));
        } else {
            QVERIFY(QDir(records).removeRecursively());
            QVERIFY(QDir().mkpath(records));
        }
        QVERIFY(!index->ClaimFolder(records));
        QVERIFY(!kelvo.ClaimFolder(records, &error));
        QVERIFY(CFolderMark::Read(records).isEmpty());

        Seed(QStringLiteral("[Storage]\nHandleRecordPath=%1\nBackupRecordPath=%1\nPicturePath=%2\n")
                 .arg(records, m_files.filePath(QStringLiteral("pictures")))
                 .toUtf8());
        m_rec.answer = true;
        CSystemConfigEnv env = m_rec.Env(Program());
        env.recordDiskAway = nullptr; // the recording index's own
        env.takeRecordDisk = nullptr;
        RunModal(env, "btnSave");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_rec.asked, QStringList{DiskQuestion(records)});
        QVERIFY2(m_rec.informed.isEmpty(), qPrintable(m_rec.informed.join('\n')));
        const QString markB = CFolderMark::Read(records);
        QVERIFY(!markB.isEmpty() && markB != markA);
        QCOMPARE(index->KnownMark(records), markB);
        QVERIFY(index->ClaimFolder(records));
        error.clear();
        QVERIFY2(kelvo.ClaimFolder(records, &error), qPrintable(error));
        QCOMPARE(kelvo.ClaimedMark(), markB);
    }

    // Backup writes its file off the window's thread: with the folder held (its check, or the
    // write itself) the click returns at once, a second click does nothing, the dialog names the
    // folder after the notice time, and once it answers the file is written (after the question
    // when a file took the name with ".ini" added) and read back. Closing the dialog meanwhile
    // drops the answer; the write asked for goes on.
    void heldBackupLeavesTheWindowFree_data()
    {
        QTest::addColumn<QString>("hold"); // "check": the folder's look; "write": the file's rename
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("there"); // a file at the name written
        QTest::addColumn<bool>("close");
        QTest::newRow("folder held") << QStringLiteral("check") << QStringLiteral("held.ini") << false << false;
        QTest::newRow("file there, name without .ini")
            << QStringLiteral("check") << QStringLiteral("held") << true << false;
        QTest::newRow("write held") << QStringLiteral("write") << QStringLiteral("held.ini") << false << false;
        QTest::newRow("closed while held") << QStringLiteral("write") << QStringLiteral("held.ini") << false << true;
    }
    void heldBackupLeavesTheWindowFree()
    {
        QFETCH(QString, hold);
        QFETCH(QString, chosen);
        QFETCH(bool, there);
        QFETCH(bool, close);
        Seed("[Device]\nUserName=admin\n");
        QTemporaryDir share;
        QVERIFY(share.isValid());
        const QString written = CSettingsValues::BackupFileName(share.filePath(chosen));
        const QByteArray old = "[Orlix]\nConfigType=SystemConfig\n[Logs]\nSystemLogSaveTime=3\n";
        if (there) {
            QFile f(written);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
        }
        m_rec.folderNoticeMs = 1000;
        m_rec.folders->hold = hold == QLatin1String("check");
        // The write held at its last step, as a share that stops answering holds it.
        struct Rename
        {
            std::mutex mutex;
            std::condition_variable changed;
            bool holding = false;
            bool released = false;
        };
        auto rename = std::make_shared<Rename>();
        if (hold == QLatin1String("write"))
            CPrivateFile::SetRenameStep([rename, written](const QString& from, const QString& to) {
                if (to == written) {
                    std::unique_lock<std::mutex> lock(rename->mutex);
                    rename->holding = true;
                    rename->changed.notify_all();
                    rename->changed.wait_for(lock, std::chrono::seconds(10), [&] { return rename->released; });
                }
                return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
            });
        const auto release = [this, rename] {
            m_rec.folders->Answer();
            std::lock_guard<std::mutex> lock(rename->mutex);
            rename->released = true;
            rename->changed.notify_all();
        };
        auto answer = qScopeGuard([release] {
            release();
            CPrivateFile::SetRenameStep(nullptr);
        });
        Open();
        Get<QSpinBox>("spbSysLogSV")->setValue(21);
        m_rec.backupFile = share.filePath(chosen);
        QElapsedTimer clicked;
        clicked.start();
        Click("btnBackup", false);
        QVERIFY2(clicked.elapsed() < 1000, qPrintable(QString::number(clicked.elapsed())));
        if (hold == QLatin1String("check")) {
            QVERIFY(m_rec.folders->Held());
        } else { // the write starts once the folder's look answered here
            QTRY_VERIFY_WITH_TIMEOUT(
                [rename] {
                    std::lock_guard<std::mutex> lock(rename->mutex);
                    return rename->holding;
                }(),
                20000);
        }
        QVERIFY(m_dialog->LookingAtFolders());
        Click("btnBackup", false); // one look at a time: not even the chooser
        QCOMPARE(m_rec.backupChosen, 1);
        const QString waiting = Tr("Main.The folder %1 does not answer yet; the settings are backed up once it does.");
        QTRY_COMPARE_WITH_TIMEOUT(
            m_rec.notices, QStringList{QStringLiteral("dialog|") + waiting.arg(QDir::toNativeSeparators(share.path()))},
            10000);
        QVERIFY(m_rec.informed.isEmpty() && m_rec.asked.isEmpty());
        QCOMPARE(QFileInfo::exists(written), there);
        if (hold == QLatin1String("write")) {
            // The window's thread saves its own settings files meanwhile (a splitter's width).
            QElapsedTimer saving;
            saving.start();
            CSettingsEdit other(m_files.filePath(QStringLiteral("splitter.ini")));
            other.SetValue(QStringLiteral("Split/Width"), 250);
            QVERIFY(CPrivateFile::CommitSettings(other));
            QVERIFY2(saving.elapsed() < 5000, qPrintable(QString::number(saving.elapsed()))); // the hold lasts 10 s
        }
        if (close) {
            Click("btnCancel", false);
            QVERIFY(!m_dialog->isVisible());
        }
        release();
        if (close) {
            // The write asked for is made; its answer goes nowhere.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(written), 20000);
            CRecordDiskLook* look = m_dialog->findChild<CRecordDiskLook*>();
            QVERIFY(look);
            QTRY_COMPARE_WITH_TIMEOUT(look->Pending(), 0, 20000);
            QCOMPARE(m_rec.notices.size(), 1);
            QVERIFY(m_rec.informed.isEmpty() && m_rec.asked.isEmpty());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->LookingAtFolders(), 20000);
            QVERIFY2(m_rec.informed.isEmpty(), qPrintable(m_rec.informed.join('\n')));
            QCOMPARE(m_rec.asked,
                     there ? QStringList{Tr("Main.Replace the existing file?") + QLatin1Char('\n') + written}
                           : QStringList());
            QCOMPARE(m_rec.notices.constLast(),
                     QStringLiteral("dialog|") + Tr("Main.System config is buckup successfully."));
        }
        QSettings backup(written, QSettings::IniFormat);
        QCOMPARE(backup.value(QStringLiteral("Orlix/ConfigType")).toString(), QStringLiteral("SystemConfig"));
        QCOMPARE(backup.value(QStringLiteral("Logs/SystemLogSaveTime")).toString(), QStringLiteral("21"));
        QCOMPARE(backup.value(QStringLiteral("Device/UserName")).toString(), QStringLiteral("admin"));
        QVERIFY(!m_rec.folders->checkedOnWindow);
        QVERIFY(Ini("Logs/SystemLogSaveTime") != QLatin1String("21")); // a backup saves nothing
    }

    // A folder of the settings that stops answering (a share gone from the network) holds the look
    // at the folders, never the window: Apply, Save and Restore return at once, nothing is written
    // or shown until the folders answer, a second click meanwhile does nothing and the dialog names
    // the folder it waits on. The answer does what the click did at once before; an answer after
    // the dialog closed goes nowhere.
    void heldFolderNeverHoldsTheSave_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("why");    // the held folder's answer; empty: it can be used
        QTest::addColumn<QString>("ending"); // empty: answered with the dialog open; "close", "destroy"
        const QString unwritable = Tr("Main.The folder cannot be written.");
        QTest::newRow("save") << QStringLiteral("btnSave") << QString() << QString();
        QTest::newRow("apply") << QStringLiteral("btnApple") << QString() << QString();
        QTest::newRow("restore") << QStringLiteral("btnRestore") << QString() << QString();
        QTest::newRow("save refused") << QStringLiteral("btnSave") << unwritable << QString();
        QTest::newRow("restore refused") << QStringLiteral("btnRestore") << unwritable << QString();
        QTest::newRow("closed while held") << QStringLiteral("btnSave") << QString() << QStringLiteral("close");
        QTest::newRow("destroyed while held") << QStringLiteral("btnApple") << QString() << QStringLiteral("destroy");
    }
    void heldFolderNeverHoldsTheSave()
    {
        QFETCH(QString, button);
        QFETCH(QString, why);
        QFETCH(QString, ending);
        const QString pictures = m_files.filePath(QStringLiteral("pictures"));
        Seed(QStringLiteral("[Logs]\nAlarmLogSaveTime=7\n[Storage]\nPicturePath=%1\n").arg(pictures).toUtf8());
        const bool restore = button == QLatin1String("btnRestore");
        m_rec.folderNoticeMs = 1000;
        m_rec.folders->hold = true;
        if (!why.isEmpty())
            m_rec.folders->why.insert(pictures, why);
        auto answer = qScopeGuard([this] { m_rec.folders->Answer(); });
        Open();
        const QString lastFolder = Get<QLineEdit>("lineBackupRdPath")->text();
        if (restore)
            m_rec.restoreFile = WriteFile("held.ini",
                                          "[Orlix]\nConfigType=SystemConfig\n[Storage]\nPicturePath="
                                              + pictures.toUtf8() + "\n[Logs]\nAlarmLogSaveTime=41\n");
        else
            Get<QSpinBox>("spbAlarmLogSV")->setValue(41);
        const QByteArray before = ReadConfigBytes();
        QElapsedTimer clicked;
        clicked.start();
        Click(button.toLatin1().constData(), false);
        QVERIFY2(clicked.elapsed() < 1000, qPrintable(QString::number(clicked.elapsed())));
        QVERIFY(m_rec.folders->Held());
        QVERIFY(m_dialog->LookingAtFolders());
        Click(button.toLatin1().constData(), false); // one look at a time
        const QString waiting = restore
            ? Tr("Main.The folder %1 does not answer yet; the restored settings are shown once it does.")
            : Tr("Main.The folder %1 does not answer yet; the settings are saved once it does.");
        QTRY_COMPARE_WITH_TIMEOUT(m_rec.notices, QStringList{QStringLiteral("dialog|") + waiting.arg(pictures)}, 10000);
        QCOMPARE(ReadConfigBytes(), before);
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(Get<QSpinBox>("spbAlarmLogSV")->value(), restore ? 7 : 41);
        QVERIFY(m_rec.informed.isEmpty() && m_rec.asked.isEmpty());

        if (ending == QLatin1String("close")) {
            Click("btnCancel", false);
            QVERIFY(!m_dialog->isVisible());
        } else if (ending == QLatin1String("destroy")) {
            m_dialog.reset();
        }
        m_rec.folders->Answer();
        if (m_dialog)
            QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->LookingAtFolders(), 20000);
        else // the look's last folder
            QTRY_COMPARE_WITH_TIMEOUT(m_rec.folders->Checks(lastFolder), 1, 20000);
        QCoreApplication::processEvents();
        // Each folder once, off the window's thread, whatever the second click.
        QCOMPARE(m_rec.folders->Checks(pictures), 1);
        QVERIFY(!m_rec.folders->checkedOnWindow);
        if (!ending.isEmpty()) {
            QCOMPARE(ReadConfigBytes(), before);
            QVERIFY(m_rec.informed.isEmpty() && m_rec.asked.isEmpty());
            QCOMPARE(m_rec.notices.size(), 1);
            return;
        }
        if (!why.isEmpty()) {
            QCOMPARE(ReadConfigBytes(), before);
            QCOMPARE(m_rec.informed.size(), 1);
            const QString heading = restore ? Tr("Main.The settings were not restored:")
                                            : Tr("Main.The settings were not saved:");
            QVERIFY2(m_rec.informed.first().startsWith(heading)
                         && m_rec.informed.first().contains(pictures + QStringLiteral(": ") + why),
                     qPrintable(m_rec.informed.first()));
            QVERIFY(m_dialog->isVisible());
            return;
        }
        QCOMPARE(Ini("Logs/AlarmLogSaveTime"), QStringLiteral("41"));
        QCOMPARE(Ctx()->nAlarmLogSaveTime, 41);
        QCOMPARE(m_dialog->isVisible(), button == QLatin1String("btnApple"));
    }

    // Values that cannot be used stop the save with a message; nothing is written. Config.ini keeps
    // the choices in range at start, so those rows put the value into the settings object itself.
    void refusedSaves_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("field"); // a number of the settings object set after the read
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("init out of range")
            << QByteArray() << QStringLiteral("nInit") << 3 << Tr("Main.Choose the page shown at start.");
        QTest::newRow("day out of range")
            << QByteArray() << QStringLiteral("nCheckDate") << 9 << Tr("Main.Choose the day of the time check.");
        QTest::newRow("picture type") << QByteArray() << QStringLiteral("nPicture") << 4
                                      << Tr("Main.Choose the snapshot picture type.");
        QTest::newRow("record type") << QByteArray() << QStringLiteral("nRecord") << 7
                                     << Tr("Main.Choose the record file type.");
        QTest::newRow("folder under a file") << QByteArray("[Storage]\nPicturePath=/dev/null/pictures\n") << QString()
                                             << 0 << Tr("Main.The folder cannot be created.");
        QTest::newRow("file for a folder") << QByteArray("[Storage]\nBackupRecordPath=/dev/null\n") << QString() << 0
                                           << Tr("Main.The path is not a folder.");
        QTest::newRow("relative folder") << QByteArray("[Storage]\nHandleRecordPath=records\n") << QString() << 0
                                         << Tr("Main.The path is not a full path.");
    }
    void refusedSaves()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, field);
        QFETCH(int, value);
        QFETCH(QString, message);
        Seed(config);
        const QHash<QString, int CAppContext::*> fields = {{QStringLiteral("nInit"), &CAppContext::nInit},
                                                           {QStringLiteral("nCheckDate"), &CAppContext::nCheckDate},
                                                           {QStringLiteral("nPicture"), &CAppContext::nPicture},
                                                           {QStringLiteral("nRecord"), &CAppContext::nRecord}};
        if (!field.isEmpty())
            Ctx()->*fields.value(field) = value;
        const QByteArray before = ReadConfigBytes();
        Open();
        m_dialog->show();
        Click("btnSave");
        QCOMPARE(m_rec.informed.size(), 1);
        QVERIFY2(m_rec.informed.first().contains(message), qPrintable(m_rec.informed.first()));
        QCOMPARE(ReadConfigBytes(), before);
        QVERIFY(m_rec.notices.isEmpty());
        QVERIFY(m_dialog->isVisible()); // the operator can mend it
    }

    // A stored value the dialog had to change is saved only after the operator agreed.
    void adjustedValuesAsked()
    {
        Seed("[Basic]\nReplayTime=7\n");
        Open();
        m_rec.answer = false;
        Click("btnApple");
        QCOMPARE(m_rec.asked.size(), 1);
        QVERIFY2(m_rec.asked.first().contains(QStringLiteral(" 7 -> ")), qPrintable(m_rec.asked.first()));
        QCOMPARE(Ini("Basic/ReplayTime"), QStringLiteral("7"));
        m_rec.answer = true;
        Click("btnApple");
        QCOMPARE(Ini("Basic/ReplayTime"), QStringLiteral("5"));
        Click("btnApple"); // asked once only
        QCOMPARE(m_rec.asked.size(), 2);
    }

    // Each setting every save writes, missing from Config.ini: the program uses the value the start
    // names for it (the settings object holds the same as with that value written, and takes it
    // without a correction), and a save writes that value, the dialog's as any other.
    void missingSettingUsedAsNamed_data()
    {
        QTest::addColumn<QString>("key");
        for (const CConfigEntries::Entry& e : CConfigEntries::All(Ctx()->strDataFolder))
            QTest::newRow(qPrintable(e.key)) << e.key;
    }
    void missingSettingUsedAsNamed()
    {
        QFETCH(QString, key);
        QString value;
        QByteArray with, without;
        for (const CConfigEntries::Entry& e : CConfigEntries::All(Ctx()->strDataFolder)) {
            const int slash = int(e.key.indexOf(QLatin1Char('/')));
            const QByteArray line = '[' + e.key.left(slash).toUtf8() + "]\n" + e.key.mid(slash + 1).toUtf8() + '='
                + e.value.toUtf8() + '\n';
            with += line;
            if (e.key == key)
                value = e.value;
            else
                without += line;
        }
        auto used = [this](const QByteArray& text) {
            QFile f(ConfigPath());
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
                return QStringList{QStringLiteral("not written")};
            f.close();
            Ctx()->ReadConfigIni();
            const CAppContext& c = *Ctx();
            QString skin;
            QStringList fields;
            for (int number : {c.nInit, c.nScale, c.nReplayTime, c.nCheckDate, c.nPicture, c.nRecord, c.nMiniLimitSpace,
                               c.nHandlePackInterval, c.nTimePackInterval, c.nServerPort, c.nType, c.nP2p,
                               CAppContext::StyleFromConfig(ConfigPath(), skin)})
                fields << QString::number(number);
            // A keep time at or below 0 keeps every record.
            fields << QString::number(qMax(c.nAlarmLogSaveTime, 0)) << QString::number(qMax(c.nSystemLogSaveTime, 0));
            for (bool flag : {c.bAutoPower, c.bStartRecordPlan, c.bRecoverPreview, c.bDisablezucloud, c.bDisablekocloud,
                              c.bPopDialog, c.bPopEmap, c.bAcceptAll, c.bEventDialog, c.bAutoFill, c.bMaxtype,
                              c.bIsCheck, c.bIsCover})
                fields << QString::number(flag);
            for (int i = 0; i < CAppContext::kAlarmSoundCount; ++i)
                fields << c.AlarmSound(i);
            for (QString CAppContext::*text :
                 {&CAppContext::strDevicePort, &CAppContext::strDeviceUserName, &CAppContext::strDevicePassWord,
                  &CAppContext::strLanguage, &CAppContext::strCheckTime, &CAppContext::strPicturePath,
                  &CAppContext::strHandleRecordPath, &CAppContext::strRemoteRecordPath,
                  &CAppContext::strBackupRecordPath, &CAppContext::strServerIP, &CAppContext::strLoginName,
                  &CAppContext::strLoginPwd})
                fields << c.Text(text);
            return fields;
        };
        const QStringList named = used(with);
        QVERIFY2(Ctx()->ConfigCorrections().isEmpty(), qPrintable(Ctx()->ConfigCorrections().join('\n')));
        QCOMPARE(used(without), named);

        // The dialog's save, with nothing changed, asks nothing and writes the value named.
        Open();
        Click("btnApple");
        QVERIFY2(m_rec.informed.isEmpty(), qPrintable(m_rec.informed.join('\n')));
        QVERIFY2(m_rec.asked.isEmpty(), qPrintable(m_rec.asked.join('\n')));
        QCOMPARE(Ini(key.toLatin1().constData()), value);
        QVERIFY(QSettings(ConfigPath(), QSettings::IniFormat).contains(key));
    }

    // A Config.ini without a time for the time check: no check runs, and a save keeps it so until
    // the operator sets a time (changes the box, or saves with the check turned on: the time shown).
    // With the check already on the box seems to say when it runs: the save asks before it writes
    // that time. A backup and its restore keep it unset too.
    void checkTimeUnsetUntilSet_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("done");  // what the operator does before the save
        QTest::addColumn<bool>("answer");   // to the save's question
        QTest::addColumn<QString>("asked"); // a line of the question; empty: none asked
        QTest::addColumn<QString>("saved"); // CheckTime after the save; "-" none written
        QTest::newRow("check off, nothing changed") << QByteArray("[System]\nisCheck=false\n") << "" << true << ""
                                                    << "";
        QTest::newRow("check off, other setting changed")
            << QByteArray("[System]\nisCheck=false\n") << "ckbEmap" << true << ""
            << "";
        QTest::newRow("check turned on") << QByteArray("[System]\nisCheck=false\n") << "ckbCheckTime" << true << ""
                                         << "00:00";
        QTest::newRow("check turned on and off again")
            << QByteArray("[System]\nisCheck=false\n") << "ckbCheckTime ckbCheckTime" << true << ""
            << "";
        QTest::newRow("time changed") << QByteArray("[System]\nisCheck=false\n") << "ckbCheckTime 06:15 ckbCheckTime"
                                      << true << ""
                                      << "06:15";
        QTest::newRow("check on in the file, agreed")
            << QByteArray("[System]\nisCheck=true\n") << "" << true << " (not set) -> 00:00"
            << "00:00";
        QTest::newRow("check on in the file, declined")
            << QByteArray("[System]\nisCheck=true\n") << "" << false << " (not set) -> 00:00"
            << "-";
        QTest::newRow("check on in the file, time changed")
            << QByteArray("[System]\nisCheck=true\n") << "21:40" << true << ""
            << "21:40";
        QTest::newRow("check on in the file, turned off")
            << QByteArray("[System]\nisCheck=true\n") << "ckbCheckTime" << true << ""
            << "";
        QTest::newRow("backed up and restored")
            << QByteArray("[System]\nisCheck=false\n") << "backup restore" << true << ""
            << "";
    }
    void checkTimeUnsetUntilSet()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, done);
        QFETCH(bool, answer);
        QFETCH(QString, asked);
        QFETCH(QString, saved);
        Seed(config);
        QCOMPARE(Ctx()->Text(&CAppContext::strCheckTime), QString());
        Open();
        m_rec.answer = answer;
        for (const QString& step : done.split(' ', Qt::SkipEmptyParts)) {
            if (step.contains(':')) {
                Get<QTimeEdit>("timeeditCheckTime")->setTime(QTime::fromString(step, QStringLiteral("hh:mm")));
            } else if (step == QLatin1String("backup")) {
                m_rec.backupFile = m_files.filePath(QStringLiteral("unset.ini"));
                QFile::remove(m_rec.backupFile);
                Click("btnBackup");
                QCOMPARE(QSettings(m_rec.backupFile, QSettings::IniFormat).value("System/CheckTime").toString(),
                         QString());
            } else if (step == QLatin1String("restore")) {
                m_rec.restoreFile = m_rec.backupFile;
                Click("btnRestore");
                QVERIFY2(m_rec.informed.isEmpty(), qPrintable(m_rec.informed.join('\n')));
                m_rec.asked.clear(); // the restore's own question
            } else {
                Click(step.toLatin1().constData());
            }
        }
        Click("btnApple");
        QVERIFY2(m_rec.informed.isEmpty(), qPrintable(m_rec.informed.join('\n')));
        if (asked.isEmpty())
            QVERIFY2(m_rec.asked.isEmpty(), qPrintable(m_rec.asked.join('\n')));
        else
            QVERIFY2(m_rec.asked.size() == 1 && m_rec.asked.first().contains(asked),
                     qPrintable(m_rec.asked.join('\n')));
        const QSettings ini(ConfigPath(), QSettings::IniFormat);
        QCOMPARE(ini.contains(QStringLiteral("System/CheckTime")), saved != QLatin1String("-"));
        QCOMPARE(Ini("System/CheckTime"), saved == QLatin1String("-") ? QString() : saved);
        // The running program uses what was saved.
        if (saved != QLatin1String("-"))
            QCOMPARE(Ctx()->Text(&CAppContext::strCheckTime), saved);
    }

    // A Config.ini that cannot be written (marked read-only, or a folder in its place, which stops
    // root too): the failure is told, the settings object keeps its values, and the file read back
    // holds what the dialog's settings still are.
    void readOnlyConfigReported_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("read-only") << false;
        QTest::newRow("folder in its place") << true;
    }
    void readOnlyConfigReported()
    {
        QFETCH(bool, folder);
        Seed("[Alarm]\nAcceptAll=false\n");
        Open();
        Click("ckbAcceptAll");
        const QString kept = ConfigPath() + QStringLiteral(".kept");
        if (folder) {
            QFile::remove(kept);
            QVERIFY(QFile::rename(ConfigPath(), kept));
            QVERIFY(QDir().mkdir(ConfigPath()));
        } else {
            QVERIFY(QFile::setPermissions(ConfigPath(), QFileDevice::ReadOwner));
        }
        Click("btnApple");
        if (folder) {
            QVERIFY(QDir().rmdir(ConfigPath()));
            QVERIFY(QFile::rename(kept, ConfigPath()));
        }
        QFile::setPermissions(ConfigPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(m_rec.informed.size(), 1);
        QVERIFY(m_rec.informed.first().contains(Tr("Main.The file cannot be written:")));
        QVERIFY(m_rec.notices.isEmpty());
        // Read as bytes: this process's settings cache keeps what it could not write.
        QFile config(ConfigPath());
        QVERIFY(config.open(QIODevice::ReadOnly));
        QVERIFY(config.readAll().contains("AcceptAll=false"));
        QCOMPARE(Ctx()->bAcceptAll, false);
    }

    // A save (or a restore's save) that a full disk refused, then Cancel: what the dialog held never
    // reaches Config.ini, neither through a reader nor with the next write of another part of the
    // program (a splitter's width, as a drag keeps it), which carries its own key only.
    void refusedSaveStaysOutOfLaterWrites_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("save") << false;
        QTest::newRow("restore") << true;
    }
    void refusedSaveStaysOutOfLaterWrites()
    {
        QFETCH(bool, restore);
        Seed("[Alarm]\nAcceptAll=false\n[Basic]\nReplayTime=5\n");
        Open();
        if (restore) {
            m_rec.restoreFile = WriteFile("refused.ini",
                                          "[Orlix]\nConfigType=SystemConfig\n[Alarm]\nAcceptAll=true\n"
                                          "[Basic]\nReplayTime=30\n");
        } else {
            Click("ckbAcceptAll");
            Get<QComboBox>("cmbReplayTime")->setCurrentIndex(4);
        }
        {
            CFileSizeLimit disk(0);
            QVERIFY(disk.IsSet());
            Click(restore ? "btnRestore" : "btnSave");
        }
        QCOMPARE(m_rec.informed.size(), 1);
        QVERIFY2(m_rec.informed.first().contains(Tr("Main.The settings were not saved:")),
                 qPrintable(m_rec.informed.first()));
        Click("btnCancel");
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(Ini("Alarm/AcceptAll"), QStringLiteral("false"));
        QCOMPARE(Ini("Basic/ReplayTime"), QStringLiteral("5"));

        CKeptSplitter splitter(QStringLiteral("Test/TreeWidth"), 200, 100, 400);
        emit splitter.splitterMoved(250, 1);
        // Written once the handle rests.
        QTRY_VERIFY(ReadConfigBytes().contains("TreeWidth=250"));
        const QByteArray bytes = ReadConfigBytes();
        QVERIFY2(bytes.contains("TreeWidth=250"), bytes.constData());
        QVERIFY2(bytes.contains("AcceptAll=false") && bytes.contains("ReplayTime=5"), bytes.constData());
        QCOMPARE(Ctx()->bAcceptAll, false);
        QCOMPARE(Ctx()->nReplayTime, 5);
    }

    // The start entry follows the box at every save.
    void autoStartEntryFollowsTheBox()
    {
        Open();
        QVERIFY(!QFile::exists(CAutoStart::EntryPath()));
        Click("ckbAutoStart");
        Click("btnApple");
        QVERIFY(QFile::exists(CAutoStart::EntryPath()));
        QCOMPARE(CAutoStart::ProgramOfEntry(), Program());
        QCOMPARE(Ini("Basic/AutoPower"), QStringLiteral("true"));
        Click("ckbAutoStart");
        Click("btnApple");
        QVERIFY(!QFile::exists(CAutoStart::EntryPath()));
        QCOMPARE(Ini("Basic/AutoPower"), QStringLiteral("false"));
        QVERIFY(m_rec.informed.isEmpty());
    }

    // The start entry cannot be written (a file stands where its folder belongs): one message says
    // what was saved and what was not, no success notice follows, and Config.ini read back keeps
    // AutoPower as the entry really is while the other change is saved.
    void autoStartFailureToldOnce_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("apply") << QStringLiteral("btnApple");
        QTest::newRow("save") << QStringLiteral("btnSave");
        QTest::newRow("restore") << QStringLiteral("btnRestore");
    }
    void autoStartFailureToldOnce()
    {
        QFETCH(QString, button);
        Seed("[Basic]\nAutoPower=false\n[Alarm]\nAcceptAll=false\n");
        const QString folder = QFileInfo(CAutoStart::EntryPath()).absolutePath();
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Open();
        if (button == QLatin1String("btnRestore")) {
            static int serial = 0; // one file per row: the INI reader caches files by name
            m_rec.restoreFile = WriteFile(QByteArray("autostart-" + QByteArray::number(++serial) + ".ini").constData(),
                                          "[Orlix]\nConfigType=SystemConfig\n[Basic]\nAutoPower=true\n"
                                          "[Alarm]\nAcceptAll=true\n");
        } else {
            Click("ckbAutoStart");
            Click("ckbAcceptAll");
        }
        Click(button.toLatin1().constData());
        QFile::remove(folder);
        QCOMPARE(m_rec.informed.size(), 1);
        const QString told = m_rec.informed.first();
        QVERIFY2(
            told.startsWith(Tr("Main.The settings were saved, but the start with the system could not be changed:")),
            qPrintable(told));
        QVERIFY2(told.endsWith(Tr("Main.The program does not start with the system.")), qPrintable(told));
        QVERIFY2(m_rec.notices.isEmpty(), qPrintable(m_rec.notices.join('\n')));
        QCOMPARE(Ini("Alarm/AcceptAll"), QStringLiteral("true"));
        QCOMPARE(Ini("Basic/AutoPower"), QStringLiteral("false"));
        QCOMPARE(Ctx()->bAutoPower, false);
        Ctx()->ReadConfigIni();
        QCOMPARE(Ctx()->bAutoPower, false);
        QCOMPARE(Ctx()->bAcceptAll, true);
        QVERIFY(!QFile::exists(CAutoStart::EntryPath()));
        // Apply keeps the dialog open, its box showing what is true.
        QCOMPARE(m_dialog->isVisible(), button == QLatin1String("btnApple"));
        QVERIFY(!Get<QCheckBox>("ckbAutoStart")->isChecked());
    }

    // The default device port typed by hand: 1-65535 or nothing is saved; anything else is
    // refused with words, and Config.ini and the settings object stay as they were.
    void typedPortChecked_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("saved");
        for (const char* bad : {"70000", "65536", "0", "-1", "abc", "80 80", "99999999999999999999"})
            QTest::newRow(bad) << QString::fromLatin1(bad) << false;
        for (const char* good : {"1", "37777", "65535"})
            QTest::newRow(good) << QString::fromLatin1(good) << true;
        QTest::newRow("empty: no default port") << QString() << true;
    }
    void typedPortChecked()
    {
        QFETCH(QString, typed);
        QFETCH(bool, saved);
        Seed("[Device]\nAutoFill=true\nPort=9000\n");
        const QByteArray before = ReadConfigBytes();
        Open();
        auto* port = Get<QLineEdit>("linePort");
        QVERIFY(port && port->isEnabled());
        port->clear();
        QTest::keyClicks(port, typed);
        QCOMPARE(port->text(), typed);
        Click("btnSave");
        if (!saved) {
            QCOMPARE(m_rec.informed.size(), 1);
            const QString line = Tr("Main.Port:") + QLatin1Char(' ') + typed + QStringLiteral(": ")
                + Tr("Main.not a whole number from %1 to %2.").arg(1).arg(65535);
            QVERIFY2(m_rec.informed.first().startsWith(Tr("Main.The settings were not saved:")),
                     qPrintable(m_rec.informed.first()));
            QVERIFY2(m_rec.informed.first().contains(line), qPrintable(m_rec.informed.first()));
            QCOMPARE(ReadConfigBytes(), before);
            QCOMPARE(Ctx()->Text(&CAppContext::strDevicePort), QStringLiteral("9000"));
            QVERIFY(m_rec.notices.isEmpty());
            QVERIFY(m_dialog->isVisible()); // the operator can mend it
            return;
        }
        QVERIFY2(m_rec.informed.isEmpty(), qPrintable(m_rec.informed.join('\n')));
        QCOMPARE(Ini("Device/Port"), typed);
        QCOMPARE(Ctx()->Text(&CAppContext::strDevicePort), typed);
        QVERIFY(!m_dialog->isVisible());
    }

    // Every number of the settings is checked against the range the program uses before a save,
    // whatever brought it there (the controls, a restored file, the settings object).
    void problemsNameEveryNumber_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");   // the port's text
        QTest::addColumn<QString>("expect"); // one problem line is exactly this; empty: none
        const QString range = Tr("Main.not a whole number from %1 to %2.");
        auto number = [&](const char* name, const char* field, int value, const char* label, int high) {
            QTest::newRow(name) << QString::fromLatin1(field) << value << QString()
                                << (label ? Tr(label) + QLatin1Char(' ') + QString::number(value) + QStringLiteral(": ")
                                            + range.arg(0).arg(high)
                                          : QString());
        };
        number("space 100", "miniLimitSpace", 100, "Main.Min Limit Space(GB):", 99);
        number("space -1", "miniLimitSpace", -1, "Main.Min Limit Space(GB):", 99);
        number("space 99", "miniLimitSpace", 99, nullptr, 99);
        number("manual pack 121", "handlePackInterval", 121, "Main.Handle Pack Interval(Minute):", 120);
        number("manual pack 120", "handlePackInterval", 120, nullptr, 120);
        number("timed pack -1", "timePackInterval", -1, "Main.Time Pack Interval(Minute):", 120);
        number("alarm keep 100", "alarmLogSaveTime", 100, "Main.Alarm Logs Storage Time:", 99);
        number("alarm keep 0", "alarmLogSaveTime", 0, nullptr, 99);
        number("system keep -3", "systemLogSaveTime", -3, "Main.System Logs Storage Time:", 99);
        auto port = [&](const char* name, const char* text, bool good) {
            QTest::newRow(name) << QStringLiteral("port") << 0 << QString::fromLatin1(text)
                                << (good ? QString()
                                         : Tr("Main.Port:") + QLatin1Char(' ') + QString::fromLatin1(text)
                                            + QStringLiteral(": ") + range.arg(1).arg(65535));
        };
        port("port 70000", "70000", false);
        port("port 0", "0", false);
        port("port with a blank", " 80", false);
        port("port 65535", "65535", true);
        port("no port", "", true);
    }
    void problemsNameEveryNumber()
    {
        QFETCH(QString, field);
        QFETCH(int, number);
        QFETCH(QString, text);
        QFETCH(QString, expect);
        const QHash<QString, int CSettingsValues::*> numbers = {
            {QStringLiteral("miniLimitSpace"), &CSettingsValues::miniLimitSpace},
            {QStringLiteral("handlePackInterval"), &CSettingsValues::handlePackInterval},
            {QStringLiteral("timePackInterval"), &CSettingsValues::timePackInterval},
            {QStringLiteral("alarmLogSaveTime"), &CSettingsValues::alarmLogSaveTime},
            {QStringLiteral("systemLogSaveTime"), &CSettingsValues::systemLogSaveTime},
        };
        CSettingsValues values;
        if (field == QLatin1String("port"))
            values.port = text;
        else
            values.*numbers.value(field) = number;
        const QStringList problems = values.Problems();
        QCOMPARE(problems, expect.isEmpty() ? QStringList() : QStringList{expect});
    }

    // A changed language or skin asks to restart once; saving again asks nothing.
    void restartAskedOnChange_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QVariant>("data");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("written");
        QTest::newRow("language") << "cmbLanguage" << QVariant(QStringLiteral("Second")) << "System/Language"
                                  << "Second";
        QTest::newRow("skin") << "cmbSkin" << QVariant(2) << "style/style"
                              << "2";
    }
    void restartAskedOnChange()
    {
        QFETCH(QString, combo);
        QFETCH(QVariant, data);
        QFETCH(QString, key);
        QFETCH(QString, written);
        Open();
        auto* box = m_dialog->findChild<QComboBox*>(combo);
        QVERIFY(box);
        const int index = box->findData(data);
        QVERIFY(index >= 0);
        box->setCurrentIndex(index);
        Click("btnApple");
        QCOMPARE(m_rec.restarts, 1);
        QCOMPARE(Ini(key.toLatin1().constData()), written);
        Click("btnApple");
        QCOMPARE(m_rec.restarts, 1);
    }

    // Backup writes what the controls show, unsaved edits included; the password only when asked.
    void backupWritesTheControls_data()
    {
        QTest::addColumn<bool>("withPassword");
        QTest::newRow("without password") << false;
        QTest::newRow("with password") << true;
    }
    void backupWritesTheControls()
    {
        QFETCH(bool, withPassword);
        Seed("[Device]\nUserName=admin\n");
        Open();
        Get<QLineEdit>("linePassWord")->setText(QStringLiteral("Pw-1234"));
        Click("ckbEmap");
        Get<QSpinBox>("spbSysLogSV")->setValue(21);
        const QByteArray before = ReadConfigBytes();
        m_rec.backupFile = m_files.filePath(QStringLiteral("backup.ini"));
        QFile::remove(m_rec.backupFile);
        m_rec.answer = withPassword;
        Click("btnBackup");
        QCOMPARE(m_rec.asked.size(), 1);
        QCOMPARE(m_rec.notices,
                 QStringList{QStringLiteral("dialog|") + Tr("Main.System config is buckup successfully.")});
        QSettings backup(m_rec.backupFile, QSettings::IniFormat);
        QCOMPARE(backup.value(QStringLiteral("Orlix/ConfigType")).toString(), QStringLiteral("SystemConfig"));
        QCOMPARE(backup.value(QStringLiteral("Alarm/PopEmap")).toString(), QStringLiteral("true"));
        QCOMPARE(backup.value(QStringLiteral("Logs/SystemLogSaveTime")).toString(), QStringLiteral("21"));
        QCOMPARE(backup.value(QStringLiteral("Device/UserName")).toString(), QStringLiteral("admin"));
        QCOMPARE(backup.contains(QStringLiteral("Device/PassWord")), withPassword);
        QFile raw(m_rec.backupFile);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(!raw.readAll().contains("Pw-1234"));
        // Neither Config.ini nor the settings object changed.
        QCOMPARE(ReadConfigBytes(), before);
        QCOMPARE(Ctx()->bPopEmap, false);
        // A cancelled chooser is a failure.
        m_rec.backupFile.clear();
        Click("btnBackup");
        QCOMPARE(m_rec.notices.last(), QStringLiteral("dialog|") + Tr("Main.System config is buckup failed."));
    }

    // A hand-made file with the marker and one folder: that folder is restored, every key the
    // file lacks keeps its value, and the question says which keys those are.
    void restoreKeepsMissingKeys()
    {
        Seed("[Basic]\nInit=2\nAutoPower=false\nReplayTime=30\nRecoverPreview=true\n[Login]\nAutoLogin=true\n"
             "[Alarm]\nPopDialog=true\nAlarm_Motion=/s/m.wav\nAlarm_SoundDetect=/s/d.wav\n"
             "[Device]\nAutoFill=true\nPort=9000\nUserName=admin\n"
             "[System]\nisCheck=true\nCheckDate=3\nCheckTime=06:45\nMaxtype=true\n"
             "[Storage]\nPicture=1\nRecord=2\nMiniLimitSpace=5\nisCover=true\n[Logs]\nAlarmLogSaveTime=9\n");
        Open();
        m_dialog->show();
        const QString pictures = m_files.filePath(QStringLiteral("pictures"));
        m_rec.restoreFile = WriteFile(
            "handmade.ini", "[Orlix]\nConfigType=SystemConfig\n[Storage]\nPicturePath=" + pictures.toUtf8() + "\n");
        Click("btnRestore");
        QVERIFY2(m_rec.informed.isEmpty(), qPrintable(m_rec.informed.join('\n')));
        QCOMPARE(m_rec.asked.size(), 1);
        QVERIFY(m_rec.asked.first().contains(pictures));
        QVERIFY(m_rec.asked.first().contains(Tr("Main.Not in the file; these keep their current values:")));
        QVERIFY(m_rec.asked.first().contains(QStringLiteral("Basic/Init, ")));
        QVERIFY(m_rec.asked.first().contains(QStringLiteral("Logs/SystemLogSaveTime")));
        QVERIFY(!m_rec.asked.first().contains(QStringLiteral("Storage/PicturePath")));
        QCOMPARE(m_rec.notices,
                 QStringList{QStringLiteral("none|") + Tr("Main.System config is restore successfully.")});
        QVERIFY(!m_dialog->isVisible());
        ExpectIni({
            {"Basic/Init", "2"},
            {"Basic/ReplayTime", "30"},
            {"Basic/RecoverPreview", "true"},
            {"Login/AutoLogin", "true"},
            {"Alarm/PopDialog", "true"},
            {"Alarm/Alarm_Motion", "/s/m.wav"},
            {"Alarm/Alarm_SoundDetect", "/s/d.wav"},
            {"Device/AutoFill", "true"},
            {"Device/Port", "9000"},
            {"Device/UserName", "admin"},
            {"System/isCheck", "true"},
            {"System/CheckDate", "3"},
            {"System/CheckTime", "06:45"},
            {"System/Language", "English"},
            {"System/Maxtype", "true"},
            {"Storage/Picture", "1"},
            {"Storage/Record", "2"},
            {"Storage/MiniLimitSpace", "5"},
            {"Storage/isCover", "true"},
            {"Logs/AlarmLogSaveTime", "9"},
        });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(Ini("Storage/PicturePath"), pictures);
        QCOMPARE(Ctx()->Text(&CAppContext::strPicturePath), pictures);
    }

    // Files that fail a check change nothing: neither the controls nor Config.ini; the operator
    // is told what is wrong.
    void restoreRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("why"); // in the message; empty: the cancelled chooser's notice
        QTest::newRow("no marker") << QByteArray("[Storage]\nPicturePath=/tmp\n")
                                   << Tr("Main.The file is not a settings backup.");
        QTest::newRow("wrong marker") << QByteArray("[Orlix]\nConfigType=Other\n[Storage]\nPicturePath=/tmp\n")
                                      << Tr("Main.The file is not a settings backup.");
        QTest::newRow("cancelled") << QByteArray() << QString();
        QTest::newRow("missing folder") << QByteArray(
            "[Orlix]\nConfigType=SystemConfig\n[Storage]\nPicturePath=/dev/null/pictures\n")
                                        << QStringLiteral("Storage/PicturePath=/dev/null/pictures: ");
        QTest::newRow("day out of range") << QByteArray("[Orlix]\nConfigType=SystemConfig\n[System]\nCheckDate=9\n")
                                          << QStringLiteral("System/CheckDate=9: ");
        QTest::newRow("log times not numbers")
            << QByteArray("[Orlix]\nConfigType=SystemConfig\n[Logs]\nAlarmLogSaveTime=abc\nSystemLogSaveTime=-5\n")
            << QStringLiteral("Logs/AlarmLogSaveTime=abc: ");
        QTest::newRow("port out of range") << QByteArray("[Orlix]\nConfigType=SystemConfig\n[Device]\nPort=70000\n")
                                           << QStringLiteral("Device/Port=70000: ");
        QTest::newRow("cut short") << QByteArray("[Orlix]\nConfigType=SystemConfig\n[Storage]\nPicturePath=/tm")
                                   << Tr("Main.The file ends inside a line: it was cut short.");
    }
    void restoreRefused()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, why);
        Seed("[Storage]\nPicturePath=\n[Logs]\nAlarmLogSaveTime=7\n[System]\nCheckDate=2\n");
        const QByteArray before = ReadConfigBytes();
        Open();
        m_dialog->show();
        // An empty folder reads as the one the first run makes.
        const QString picture = Get<QLineEdit>("linePicturePath")->text();
        QCOMPARE(picture, Ctx()->strDataFolder + QStringLiteral("/Picture"));
        static int serial = 0; // one file per row: the INI reader caches files by name
        m_rec.restoreFile = file.isEmpty()
            ? QString()
            : WriteFile(QByteArray("refused-" + QByteArray::number(++serial) + ".ini").constData(), file);
        Click("btnRestore");
        QCOMPARE(ReadConfigBytes(), before);
        QVERIFY(m_dialog->isVisible());
        QVERIFY(m_rec.asked.isEmpty());
        QCOMPARE(Get<QLineEdit>("linePicturePath")->text(), picture);
        QCOMPARE(Get<QSpinBox>("spbAlarmLogSV")->value(), 7);
        QCOMPARE(Get<QComboBox>("cmbCheckTime")->currentIndex(), 2);
        QCOMPARE(Get<QLineEdit>("linePort")->text(), QString());
        if (why.isEmpty()) {
            QCOMPARE(m_rec.notices,
                     QStringList{QStringLiteral("dialog|") + Tr("Main.System config is restore failed.")});
            return;
        }
        QCOMPARE(m_rec.informed.size(), 1);
        QVERIFY(m_rec.informed.first().startsWith(Tr("Main.The settings were not restored:")));
        QVERIFY2(m_rec.informed.first().contains(why), qPrintable(m_rec.informed.first()));
    }

    // The reading of a backup file on its own: what passes, what keeps its value and what refuses
    // the whole file.
    void readBackupFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("expect"); // a problem line starts so; for a file taken: a missing key
        const QByteArray marker = "[Orlix]\nConfigType=SystemConfig\n";
        const QByteArray records = m_files.filePath(QStringLiteral("records")).toUtf8();
        auto refused = [&](const char* name, const QByteArray& keys, const char* expect) {
            QTest::newRow(name) << marker + keys << false << QString::fromUtf8(expect);
        };
        QTest::newRow("partial: one folder") << marker + "[Storage]\nHandleRecordPath=" + records + "\n"
                                             << true << QStringLiteral("Device/Port");
        QTest::newRow("partial: marker only") << marker << true << QStringLiteral("Storage/PicturePath");
        QTest::newRow("foreign: no marker") << QByteArray("[Storage]\nHandleRecordPath=" + records + "\n") << false
                                            << Tr("Main.The file is not a settings backup.");
        QTest::newRow("foreign: empty file") << QByteArray() << false << Tr("Main.The file is not a settings backup.");
        QTest::newRow("cut short in a path") << marker + "[Storage]\nHandleRecordPath=" + records.left(8) << false
                                             << Tr("Main.The file ends inside a line: it was cut short.");
        refused("log time not a number", "[Logs]\nAlarmLogSaveTime=abc\n", "Logs/AlarmLogSaveTime=abc: ");
        refused("log time negative", "[Logs]\nSystemLogSaveTime=-5\n", "Logs/SystemLogSaveTime=-5: ");
        refused("log time above the spin box", "[Logs]\nSystemLogSaveTime=100\n", "Logs/SystemLogSaveTime=100: ");
        refused("number with a tail", "[Storage]\nHandlePackInterval=30min\n", "Storage/HandlePackInterval=30min: ");
        refused("space above the range", "[Storage]\nMiniLimitSpace=100\n", "Storage/MiniLimitSpace=100: ");
        refused("flag not true or false", "[Basic]\nAutoPower=yes\n", "Basic/AutoPower=yes: ");
        refused("empty flag", "[Alarm]\nPopDialog=\n", "Alarm/PopDialog=: ");
        refused("page out of range", "[Basic]\nInit=3\n", "Basic/Init=3: ");
        refused("replay not a step", "[Basic]\nReplayTime=7\n", "Basic/ReplayTime=7: ");
        refused("day out of range", "[System]\nCheckDate=9\n", "System/CheckDate=9: ");
        refused("time out of range", "[System]\nCheckTime=25:00\n", "System/CheckTime=25:00: ");
        refused("unknown language", "[System]\nLanguage=Klingon\n", "System/Language=Klingon: ");
        refused("empty language", "[System]\nLanguage=\n", "System/Language=: ");
        refused("picture type 2", "[Storage]\nPicture=2\n", "Storage/Picture=2: ");
        refused("record type 3", "[Storage]\nRecord=3\n", "Storage/Record=3: ");
        refused("skin 3", "[style]\nstyle=3\n", "style/style=3: ");
        refused("skin of 20 digits", "[style]\nstyle=12345678901234567890\n", "style/style=12345678901234567890: ");
        refused("folder that is a file", "[Storage]\nBackupRecordPath=/dev/null\n",
                "Storage/BackupRecordPath=/dev/null: ");
        refused("relative folder", "[Storage]\nRemoteRecordPath=records\n", "Storage/RemoteRecordPath=records: ");
        refused("password that does not decipher", "[Device]\nPassWord=zz\n", "Device/PassWord: ");
        refused("port above the range", "[Device]\nPort=70000\n", "Device/Port=70000: ");
        refused("port 0", "[Device]\nPort=0\n", "Device/Port=0: ");
        refused("port not a number", "[Device]\nPort=http\n", "Device/Port=http: ");
        refused("one bad key among good ones",
                "[Storage]\nHandleRecordPath=" + records + "\n[Logs]\nAlarmLogSaveTime=x\n",
                "Logs/AlarmLogSaveTime=x: ");
        // A byte-order mark at the start (what many editors write on save) is no part of the file.
        const QByteArray mark = "\xEF\xBB\xBF";
        QTest::newRow("marked: one folder") << mark + marker + "[Storage]\nHandleRecordPath=" + records + "\n"
                                            << true << QStringLiteral("Device/Port");
        QTest::newRow("marked: no marker") << mark + "[Storage]\nHandleRecordPath=" + records + "\n"
                                           << false << Tr("Main.The file is not a settings backup.");
        QTest::newRow("marked: nothing else") << mark << false << Tr("Main.The file is not a settings backup.");
        QTest::newRow("marked: bad key") << mark + marker + "[Logs]\nAlarmLogSaveTime=x\n"
                                         << false << QStringLiteral("Logs/AlarmLogSaveTime=x: ");
    }
    void readBackupFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, accepted);
        QFETCH(QString, expect);
        CSettingsValues before;
        before.handleRecordPath = m_files.filePath(QStringLiteral("pictures"));
        before.port = QStringLiteral("9000");
        before.popDialog = true;
        before.alarmLogSaveTime = 9;
        before.systemLogSaveTime = 30;
        before.checkTime = QStringLiteral("06:45");
        before.language = QStringLiteral("English");
        before.style = 2;
        CSettingsValues values = before;
        QStringList problems;
        QStringList missing;
        // One file per row: the INI reader caches files by name.
        static int serial = 0;
        const QString path = WriteFile(QByteArray("read-" + QByteArray::number(++serial) + ".ini").constData(), file);
        QCOMPARE(values.ReadBackup(path, &problems, &missing), accepted);
        if (!accepted) {
            QVERIFY(values == before);
            QVERIFY2(
                std::any_of(problems.begin(), problems.end(), [&](const QString& p) { return p.startsWith(expect); }),
                qPrintable(problems.join('\n')));
            return;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        QVERIFY2(missing.contains(expect), qPrintable(missing.join(',')));
        // What the file lacks kept its value.
        QCOMPARE(values.port, before.port);
        QCOMPARE(values.popDialog, true);
        QCOMPARE(values.alarmLogSaveTime, 9);
        QCOMPARE(values.style, 2);
        QCOMPARE(values.handleRecordPath,
                 file.contains("HandleRecordPath") ? m_files.filePath(QStringLiteral("records"))
                                                   : before.handleRecordPath);
    }

    // A whole backup reads back as written, with nothing missing; the password only when written.
    void readBackupWholeFile()
    {
        CSettingsValues written;
        written.init = 2;
        written.replayTime = 15;
        written.sounds[1] = QStringLiteral("/s/m.wav");
        written.port = QStringLiteral("37777");
        written.password = QStringLiteral("Pw-1234");
        written.checkDate = 4;
        written.checkTime = QStringLiteral("21:10");
        written.language = QStringLiteral("Second");
        written.remoteRecordPath = m_files.filePath(QStringLiteral("records"));
        written.record = 2;
        written.timePackInterval = 120;
        written.systemLogSaveTime = 99;
        written.style = 2;
        for (const bool withPassword : {false, true}) {
            const QString path = m_files.filePath(QStringLiteral("whole.ini"));
            QFile::remove(path);
            QVERIFY(written.WriteBackup(path, withPassword));
            CSettingsValues read;
            QStringList problems;
            QStringList missing;
            QVERIFY2(read.ReadBackup(path, &problems, &missing), qPrintable(problems.join('\n')));
            QVERIFY2(missing.isEmpty(), qPrintable(missing.join(',')));
            if (!withPassword)
                read.password = written.password;
            QVERIFY(read == written);
        }
    }

    // The backup is written under a name the restore chooser lists, and restores from there.
    void backupNameEndsInIni_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("suggested name") << QStringLiteral("SystemConfig") << QStringLiteral("SystemConfig.ini");
        QTest::newRow("with .ini") << QStringLiteral("mine.ini") << QStringLiteral("mine.ini");
        QTest::newRow("with .INI") << QStringLiteral("MINE.INI") << QStringLiteral("MINE.INI");
        QTest::newRow("other ending") << QStringLiteral("mine.bak") << QStringLiteral("mine.bak.ini");
    }
    void backupNameEndsInIni()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        Open();
        Get<QSpinBox>("spbHandlePackInterval")->setValue(44);
        m_rec.backupFile = folder.filePath(chosen);
        Click("btnBackup");
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("*.ini")}, QDir::Files).size(), 1);
        m_rec.restoreFile = folder.filePath(written);
        Click("btnRestore");
        QVERIFY2(m_rec.informed.isEmpty(), qPrintable(m_rec.informed.join('\n')));
        QCOMPARE(Ini("Storage/HandlePackInterval"), QStringLiteral("44"));
    }

    // A backup restored later brings back its values, also over unsaved edits.
    void backupThenRestoreRoundTrip()
    {
        Seed("[Storage]\nHandlePackInterval=33\n[System]\nCheckTime=21:10\n");
        Open();
        Get<QLineEdit>("lineHandleRdPath")->setText(m_files.filePath(QStringLiteral("records")));
        m_rec.backupFile = m_files.filePath(QStringLiteral("round.ini"));
        QFile::remove(m_rec.backupFile);
        Click("btnBackup");
        Get<QSpinBox>("spbHandlePackInterval")->setValue(70);
        Get<QLineEdit>("lineHandleRdPath")->setText(QString());
        m_rec.restoreFile = m_rec.backupFile;
        Click("btnRestore");
        QCOMPARE(Ini("Storage/HandlePackInterval"), QStringLiteral("33"));
        QCOMPARE(Ini("Storage/HandleRecordPath"), m_files.filePath(QStringLiteral("records")));
        QCOMPARE(Ini("System/CheckTime"), QStringLiteral("21:10"));
    }

    // A backup an editor saved again with a byte-order mark at its start restores as it was written.
    void restoreMarkedBackup()
    {
        Seed("[Storage]\nHandlePackInterval=33\n[System]\nCheckTime=21:10\n");
        Open();
        m_rec.backupFile = m_files.filePath(QStringLiteral("marked.ini"));
        QFile::remove(m_rec.backupFile);
        Click("btnBackup");
        QFile file(m_rec.backupFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        file.close();
        QVERIFY(!written.startsWith("\xEF\xBB\xBF"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write("\xEF\xBB\xBF" + written) == written.size() + 3);
        file.close();
        Get<QSpinBox>("spbHandlePackInterval")->setValue(70);
        m_rec.restoreFile = m_rec.backupFile;
        Click("btnRestore");
        QVERIFY2(m_rec.informed.isEmpty(), qPrintable(m_rec.informed.join('\n')));
        QCOMPARE(Ini("Storage/HandlePackInterval"), QStringLiteral("33"));
        QCOMPARE(Ini("System/CheckTime"), QStringLiteral("21:10"));
    }

    // Only a user with the right opens the dialog, fresh, 800 by 600 and modal.
    void openNeedsTheRight()
    {
        CSystemConfigEnv env = m_rec.Env(Program());
        env.menuRight = [] { return 0xFFFD; };
        QVERIFY(!CSystemConfig::Open(env));
        QVERIFY(!m_rec.ran);
        env.menuRight = [] { return CSystemConfig::kSystemConfigRight; };
        QVERIFY(CSystemConfig::Open(env));
        QVERIFY(m_rec.ran);
        QVERIFY(m_rec.ranModal);
        QCOMPARE(m_rec.ranSize, QSize(800, 600));
    }

    // The navigation column scrolls to a group and marks its button, and that button alone, also
    // where the end of the scroll bar stops the scroll short of the group (the last groups).
    void navigationScrollsAndMarks_data()
    {
        QTest::addColumn<int>("index");
        const char* names[] = {"basic", "alarm", "devices", "system", "storage", "logs", "backup"};
        for (int i = 0; i < 7; ++i)
            QTest::newRow(names[i]) << i;
    }
    void navigationScrollsAndMarks()
    {
        QFETCH(int, index);
        const char* buttons[] = {"btnBasic",  "btnAlarm", "btnDeviceManager", "btnSystemAndLanguage",
                                 "btnRecord", "btnLogs",  "btnBuckOrRe"};
        const char* groups[] = {"grbBasic",  "grbAlarm", "grbDeviceManager", "grbSystemAndLanguage",
                                "grbRecord", "grbLogs"};
        const QString marked = QStringLiteral("itemcheck.png);color:#ffffff");
        Open();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
        QScrollBar* bar = Get<QScrollArea>("scrollArea")->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QVERIFY(Get<QPushButton>("btnBasic")->styleSheet().contains(marked));
        // From the far end, so that every scroll passes other groups on its way.
        if (index == 0)
            Click("btnBuckOrRe");
        auto* animation = m_dialog->findChild<QPropertyAnimation*>();
        QVERIFY(animation);
        QTRY_COMPARE_WITH_TIMEOUT(animation->state(), QAbstractAnimation::Stopped, 5000);
        Click(buttons[index]);
        int target = 0;
        for (int i = 0; i < index; ++i)
            target += Get<QGroupBox>(groups[i])->height();
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), qMin(target, bar->maximum()), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(animation->state(), QAbstractAnimation::Stopped, 5000);
        for (int i = 0; i < 7; ++i)
            QVERIFY2(Get<QPushButton>(buttons[i])->styleSheet().contains(marked) == (i == index), buttons[i]);
    }

    // Both skins: every text translated, every picture the buttons name present, nothing blank.
    void bothSkinsFinished_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("dark") << 1;
        QTest::newRow("light") << 2;
    }
    void bothSkinsFinished()
    {
        QFETCH(int, skin);
        widgetfixture::SelectSkin(skin);
        Open();
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
        QVERIFY(QFile::exists(Ctx()->strResourceFolder + QStringLiteral("/TabImages/itemcheck.png")));
        QVERIFY(QFile::exists(Ctx()->strResourceFolder + QStringLiteral("/TabImages/itemuncheck.png")));
        QStringList texts;
        for (QAbstractButton* b : m_dialog->findChildren<QAbstractButton*>()) {
            if (b->objectName() == QLatin1String("filebutton") || b->objectName() == QLatin1String("close"))
                continue;
            if (b->text().isEmpty())
                QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
            else
                texts << b->objectName() + QLatin1Char('=') + b->text();
        }
        for (QLabel* l : m_dialog->findChildren<QLabel*>())
            texts << l->objectName() + QLatin1Char('=') + l->text();
        for (QGroupBox* g : m_dialog->findChildren<QGroupBox*>())
            texts << g->objectName() + QLatin1Char('=') + g->title();
        for (QComboBox* c : m_dialog->findChildren<QComboBox*>())
            for (int i = 0; i < c->count(); ++i)
                texts << c->objectName() + QLatin1Char('=') + c->itemText(i);
        QVERIFY(texts.size() > 80);
        for (const QString& t : texts) {
            const QString text = t.section(QLatin1Char('='), 1);
            QVERIFY2(!text.isEmpty() || t.startsWith(QLatin1String("labtitle")), qPrintable(t));
            QVERIFY2(!text.startsWith(QLatin1String("Main.")), qPrintable(t));
        }
        QVERIFY(!m_dialog->grab().isNull());
        widgetfixture::SelectSkin(1);
    }

    // Every row's control starts at one x across the groups, in both skins, at the size the dialog
    // opens with and larger; the skin, like the language, says that it takes effect after a
    // restart. The keep times have a row each at their natural width, and Backup and Restore
    // start where the other rows start.
    void rowsLineUp_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QSize>("size");
        QTest::newRow("dark, as opened") << 1 << QSize(800, 600);
        QTest::newRow("dark, larger") << 1 << QSize(1000, 700);
        QTest::newRow("light, as opened") << 2 << QSize(800, 600);
        QTest::newRow("light, larger") << 2 << QSize(1000, 700);
    }
    void rowsLineUp()
    {
        QFETCH(int, skin);
        QFETCH(QSize, size);
        widgetfixture::SelectSkin(skin);
        Open();
        m_dialog->resize(size);
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
        const QStringList rowLabels{"labInit",       "labReplayTime",    "labAlarmType",        "labSoundPath",
                                    "labPort",       "labUserName",      "labLanguage",         "labSkin",
                                    "labMaxtype",    "labPicturePath",   "labBackupRdPath",     "labPicType",
                                    "labRecordType", "labMinLimitSpace", "labTimePackInterval", "labAlarmLogSV",
                                    "labSysLogSV"};
        auto* content = m_dialog->findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"));
        QVERIFY(content);
        QMap<int, QStringList> starts; // x of the first control right of each row's label
        for (const QString& name : rowLabels) {
            auto* label = m_dialog->findChild<QLabel*>(name);
            QVERIFY2(label, qPrintable(name));
            const QRect row = label->geometry();
            int first = -1;
            for (QWidget* w : label->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (w == label || !w->isVisible() || qobject_cast<QLabel*>(w))
                    continue;
                const int middle = w->geometry().center().y();
                if (middle < row.top() || middle > row.bottom() || w->x() <= row.right())
                    continue;
                if (first < 0 || w->x() < first)
                    first = w->x();
            }
            QVERIFY2(first >= 0, qPrintable(name));
            starts[label->parentWidget()->mapTo(content, QPoint(first, 0)).x()] << name;
        }
        QVERIFY2(starts.size() == 1, qPrintable(QDebug::toString(starts)));
        // Rows start at one x too: the labels' and the backup buttons' left edges.
        const auto left = [content](QWidget* w) { return w->parentWidget()->mapTo(content, w->pos()).x(); };
        const int rowStart = left(Get<QLabel>("labInit"));
        QCOMPARE(left(Get<QLabel>("labAlarmLogSV")), rowStart);
        QCOMPARE(left(Get<QLabel>("labSysLogSV")), rowStart);
        QCOMPARE(left(Get<QPushButton>("btnBackup")), rowStart);
        // The keep times one under the other, neither squeezed below what it needs.
        auto* alarmKeep = Get<QSpinBox>("spbAlarmLogSV");
        auto* systemKeep = Get<QSpinBox>("spbSysLogSV");
        QVERIFY(systemKeep->geometry().top() >= alarmKeep->geometry().bottom());
        for (QWidget* w :
             std::initializer_list<QWidget*>{alarmKeep, systemKeep, Get<QSpinBox>("spbMinLimitSpace"),
                                             Get<QPushButton>("btnBackup"), Get<QPushButton>("btnRestore")})
            QVERIFY2(w->width() >= w->sizeHint().width() && w->height() >= w->minimumSizeHint().height(),
                     qPrintable(w->objectName()
                                + QStringLiteral(" %1x%2, needs %3x%4")
                                      .arg(w->width())
                                      .arg(w->height())
                                      .arg(w->sizeHint().width())
                                      .arg(w->minimumSizeHint().height())));
        auto* hint = m_dialog->findChild<QLabel*>(QStringLiteral("labSkinHint"));
        QVERIFY(hint && hint->isVisible());
        QCOMPARE(hint->text(), Tr("Main.Active after ReStart"));
        QVERIFY(!Get<QRadioButton>("rdbH264")->toolTip().isEmpty());
        widgetfixture::SelectSkin(1);
    }
};

QTEST_MAIN(TestSystemConfig)
#include "test_systemconfig.moc"
