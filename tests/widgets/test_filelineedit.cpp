/*
 * Tests a line edit whose button asks for a file or folder and puts the answer in its text. No
 * real dialog opens: Prepare replaces the field's two choosers with lambdas that record their
 * arguments in a ChooserLog and return a fixed answer. The tests then press the button, by a mouse
 * click or through button_click, and compare the log and the resulting text.
 */
#include "widgetfixture.h"

#include "widgets/filelineedit.h"

#include <QPushButton>

namespace {
struct ChooserLog
{
    QString kind; // "file" or "folder"
    QString caption;
    QString dir;
    QString filter;
};
} // namespace

class TestFileLineEdit : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // A field whose choosers answer with answer and log what they were asked.
    void Prepare(CFileLineEdit& edit, ChooserLog& log, const QString& answer)
    {
        CFileLineEdit::Choosers c;
        // answer is copied because the lambda outlives Prepare and the argument may be a
        // temporary. log is held by reference, so it must still exist whenever the button is
        // pressed.
        c.openFile = [&log, answer](QWidget*, const QString& caption, const QString& dir, const QString& filter) {
            log = {"file", caption, dir, filter};
            return answer;
        };
        c.existingFolder = [&log, answer](QWidget*, const QString& caption, const QString& dir) {
            log = {"folder", caption, dir, QString()};
            return answer;
        };
        edit.SetChoosers(c);
    }

private slots:
    void initTestCase()
    {
        widgetfixture::Setup();
        widgetfixture::SelectSkin(1);
        // The readable file for readableFileIsTakenUnreadableIsNot. wav closes on leaving this
        // scope, which flushes its bytes, and m_dir removes the file at the end.
        QFile wav(m_dir.path() + "/alarm.wav");
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write("RIFF");
    }

    void modes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("bin");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("filter");
        QTest::newRow("wav") << 1 << false << "file"
                             << "Select a wav file"
                             << "Wav File(*.wav)";
        QTest::newRow("xml, bin filter ignored") << 2 << true << "file"
                                                 << "Select a xml file"
                                                 << "Xml File(*.xml)";
        // With fileMode 0 binFilter decides: set, the button asks for a file; clear, for a folder.
        QTest::newRow("bin") << 0 << true << "file"
                             << ""
                             << "*.bin;;*.*";
        // For a folder the field's old text is expected as the caption, not as the starting
        // directory.
        QTest::newRow("folder") << 0 << false << "folder"
                                << "/old/path"
                                << "";
    }

    void modes()
    {
        QFETCH(int, mode);
        QFETCH(bool, bin);
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QString, filter);
        QWidget host;
        auto* edit = new CFileLineEdit(&host);
        edit->fileMode = mode;
        edit->binFilter = bin;
        edit->setText("/old/path");
        ChooserLog log;
        Prepare(*edit, log, QString()); // cancelled
        QTest::mouseClick(edit->Button(), Qt::LeftButton);
        QCOMPARE(log.kind, kind);
        QCOMPARE(log.caption, caption);
        QCOMPARE(log.filter, filter);
        QCOMPARE(log.dir, kind == "folder" ? QDir::currentPath() : QString("/old/path"));
        QCOMPARE(edit->text(), QString("/old/path")); // cancelled: unchanged
        QCOMPARE(edit->focusPolicy(), Qt::NoFocus);
    }

    void readableFileIsTakenUnreadableIsNot()
    {
        QWidget host;
        auto* edit = new CFileLineEdit(&host);
        edit->fileMode = 1;
        edit->setText("/old/sound.wav");
        ChooserLog log;
        // An answer that names no existing file must leave the old text, just as a cancel does.
        Prepare(*edit, log, m_dir.path() + "/missing.wav");
        edit->button_click();
        QCOMPARE(edit->text(), QString("/old/sound.wav"));
        Prepare(*edit, log, m_dir.path() + "/alarm.wav");
        edit->button_click();
        QCOMPARE(edit->text(), QDir(m_dir.path()).absolutePath() + "/alarm.wav");
    }

    void folderBackslashesBecomeSlashes()
    {
        QWidget host;
        auto* edit = new CFileLineEdit(&host);
        ChooserLog log;
        Prepare(*edit, log, "D:\\Data\\Rec");
        edit->button_click();
        QCOMPARE(edit->text(), QString("D:/Data/Rec"));
    }

    void buttonSitsAtTheRightEnd()
    {
        QWidget host;
        host.resize(300, 100);
        auto* edit = new CFileLineEdit(&host);
        edit->setGeometry(10, 20, 200, 24);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // In host coordinates, as the button is the field's sibling: x is 186 and 23 pixels reach
        // 208, one short of the field's last column 209. Rows 21 to 42 likewise lie one pixel
        // inside 20 to 43.
        QCOMPARE(edit->Button()->geometry(), QRect(10 + 200 - 24, 21, 23, 22));
        // As wide as the button, so that the text does not run under it.
        QCOMPARE(edit->textMargins().right(), 23);
        QCOMPARE(edit->Button()->parentWidget(), &host);
    }
};

QTEST_MAIN(TestFileLineEdit)
#include "test_filelineedit.moc"
