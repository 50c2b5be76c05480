// Every key the program translates must have an English text (Language/English.ini).
//
// The rule, for everyone who adds a translated text: write the key as the one string
// literal argument of Translate(...) or LANG_KEY(...), optionally wrapped in
// QStringLiteral(...), anywhere in a .cpp or .h file under src/ or platform/ (the grid
// translates from the same file). Keys built at run time
// cannot be checked: keep them in a table with LANG_KEY("Area.Text") and translate the
// table entry. Then add "Area.Text=<English text>" to the [String] section.
// A key handed over as a plain literal (a tool tip a widget translates later) is found too: every
// literal "Area.Text" of an area the program translates must have its text.
#include <QtTest>
#include <QDirIterator>

#include "core/inifile.h"

namespace {
// The source without its comments; string and character literals stay as they are.
QString WithoutComments(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (c == '"' || c == '\'') {
            out += c;
            for (;;) {
                for (++i; i < text.size() && text.at(i) != c && text.at(i) != '\n'; ++i) {
                    out += text.at(i);
                    if (text.at(i) == '\\' && i + 1 < text.size())
                        out += text.at(++i);
                }
                // String literals separated only by blanks are one literal (a long key the
                // formatter wrapped): continue it.
                int j = i + 1;
                while (c == '"' && j < text.size() && text.at(j).isSpace())
                    ++j;
                if (c != '"' || i >= text.size() || text.at(i) != c || j >= text.size() || text.at(j) != '"')
                    break;
                i = j;
            }
            if (i < text.size())
                out += text.at(i);
        } else if (c == '/' && next == '/') {
            while (i < text.size() && text.at(i) != '\n')
                ++i;
            out += '\n';
        } else if (c == '/' && next == '*') {
            const int end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? int(text.size()) : end + 1;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

class TestLanguageKeys : public QObject
{
    Q_OBJECT
private slots:
    void commentsAreLeftOut_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("line") << "a(\"X.Y\"); // \"Quadrix.No\"\nb"
                              << "a(\"X.Y\"); \nb";
        QTest::newRow("block") << "a /* \"Quadrix.No\" */ b"
                               << "a   b";
        QTest::newRow("slashes in a string") << "u(\"http://x\"); // c"
                                             << "u(\"http://x\"); \n";
        QTest::newRow("escaped quote") << "s(\"a\\\" // b\")"
                                       << "s(\"a\\\" // b\")";
        QTest::newRow("wrapped literal") << "T(\"A.Long \"\n     \"key\")"
                                         << "T(\"A.Long key\")";
        QTest::newRow("blank literal") << "f(\" \", \"x\")"
                                       << "f(\" \", \"x\")";
        QTest::newRow("adjacent characters") << "c('a' 'b')"
                                             << "c('a' 'b')";
    }
    void commentsAreLeftOut()
    {
        QFETCH(QString, source);
        QFETCH(QString, expected);
        QCOMPARE(WithoutComments(source), expected);
    }

    void everyKeyHasAnEnglishText()
    {
        static const QRegularExpression call(
            QStringLiteral("(?:\\bTranslate|\\bLANG_KEY)\\s*\\(\\s*(?:QStringLiteral\\s*\\(\\s*)?"
                           "\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
        QMap<QString, QString> keys; // key -> first file that uses it
        QStringList sources;
        QHash<QString, QString> texts; // file -> source without comments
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
            const QString text = WithoutComments(QString::fromUtf8(f.readAll()));
            texts.insert(source, text);
            for (auto m = call.globalMatch(text); m.hasNext();) {
                const QString key = m.next().captured(1).replace("\\\"", "\"").replace("\\\\", "\\");
                if (!keys.contains(key))
                    keys.insert(key, QFileInfo(f.fileName()).fileName());
            }
        }
        QVERIFY(files > 0);
        QVERIFY2(keys.contains("toolFuction.Unknown error!"), "the extraction found none of the known keys");
        QVERIFY2(keys.contains("Quadrix.Volume"), "the grid's sources were not read");

        // Keys handed over as plain literals: any "Area.Text" of an area the program translates,
        // except file names.
        QSet<QString> areas;
        for (auto k = keys.cbegin(); k != keys.cend(); ++k) {
            const int dot = k.key().indexOf('.');
            if (dot > 0)
                areas.insert(k.key().left(dot));
        }
        static const QRegularExpression literal(
            QStringLiteral("\"([A-Za-z][A-Za-z0-9_]*)\\.((?:[^\"\\\\\\n]|\\\\.)+)\""));
        static const QRegularExpression fileName(
            QStringLiteral(
                "^(xml|ini|png|jpg|jpeg|bmp|qss|dat|log|db|so|txt|json|bak|bad|tmp|mp4|avi|h264|dmp|lock|wav|gif)$"),
            QRegularExpression::CaseInsensitiveOption);
        for (auto t = texts.cbegin(); t != texts.cend(); ++t) {
            for (auto m = literal.globalMatch(t.value()); m.hasNext();) {
                const QRegularExpressionMatch hit = m.next();
                if (!areas.contains(hit.captured(1)) || fileName.match(hit.captured(2)).hasMatch())
                    continue;
                const QString key = hit.captured(0).mid(1).chopped(1).replace("\\\"", "\"").replace("\\\\", "\\");
                if (!keys.contains(key))
                    keys.insert(key, QFileInfo(t.key()).fileName());
            }
        }
        QVERIFY2(keys.contains("Quadrix.Snapshot"), "keys handed to the grid's buttons were not found");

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
