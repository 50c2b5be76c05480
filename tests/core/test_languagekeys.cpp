// Every key the program translates must have an English text (Language/English.ini).
//
// The rule, for everyone who adds a translated text: write the key as the one string
// literal argument of Translate(...) or LANG_KEY(...), optionally wrapped in
// QStringLiteral(...), anywhere in a .cpp or .h file under src/ or platform/quadrix/ (the grid
// translates from the same file). Keys built at run time
// cannot be checked: keep them in a table with LANG_KEY("Area.Text") and translate the
// table entry. Then add "Area.Text=<English text>" to the [String] section.
#include <QtTest>
#include <QDirIterator>

#include "core/inifile.h"

class TestLanguageKeys : public QObject
{
    Q_OBJECT
private slots:
    void everyKeyHasAnEnglishText()
    {
        static const QRegularExpression call(
            QStringLiteral("(?:\\bTranslate|\\bLANG_KEY)\\s*\\(\\s*(?:QStringLiteral\\s*\\(\\s*)?"
                           "\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
        QMap<QString, QString> keys; // key -> first file that uses it
        QStringList sources;
        for (const QString& dir : QString::fromUtf8(LUMORA_SOURCE_DIRS).split('|')) {
            QDirIterator it(dir, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                sources << it.next();
        }
        int files = 0;
        for (const QString& source : sources) {
            QFile f(source);
            QVERIFY(f.open(QIODevice::ReadOnly));
            ++files;
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = call.globalMatch(text); m.hasNext();) {
                const QString key = m.next().captured(1).replace("\\\"", "\"").replace("\\\\", "\\");
                if (!keys.contains(key))
                    keys.insert(key, QFileInfo(f.fileName()).fileName());
            }
        }
        QVERIFY(files > 0);
        QVERIFY2(keys.contains("toolFuction.Unknown error!"), "the extraction found none of the known keys");
        QVERIFY2(keys.contains("Quadrix.Volume"), "the grid's sources were not read");

        CIniFile english(QStringLiteral(LUMORA_ENGLISH_INI));
        QCOMPARE(english.Value("Info/Language"), QString("English"));
        QStringList missing;
        for (auto k = keys.cbegin(); k != keys.cend(); ++k) {
            if (english.Value("String/" + k.key()).isEmpty())
                missing << k.key() + "   (" + k.value() + ")";
        }
        QVERIFY2(missing.isEmpty(), qPrintable("keys without an English text:\n" + missing.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestLanguageKeys)
#include "test_languagekeys.moc"
