// The include graph of the tree keeps the layer order and has no circles.
#include "includegraph.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using Files = QMap<QString, QString>; // path -> text

// Reads the sources, the CMake file and the README of the tree and fails with a list of the places
// that break a rule on layers, circles, page includes, widgets, connections or the layout section.
// Most rules come in pairs: one test feeds small made-up input to the check and compares the exact
// findings, another runs the same check on the real tree and expects none. Include rules go
// through CIncludeGraph, which loads a folder from disk, so made-up files are first written to a
// temporary one. The other rules are text searches in the static functions here.
class TestLayering : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test takes a slot ending in _data as the table of the test with the same name and runs
    // that test once for each row, so the two names must change together.
    void checkerFindsFaults_data();
    void checkerFindsFaults();
    void treeKeepsLayers();
    void standInsStandAlone();
    void treeHasNoCircles();
    void pagesCheckFindsMainWindow_data();
    void pagesCheckFindsMainWindow();
    void pagesReachMainWindowOnlyThroughEnvironment();
    void linkCheckFindsWidgets_data();
    void linkCheckFindsWidgets();
    void coreLinksNoWidgets();
    void coreIncludesNoWidgets();
    void layoutCheckFindsMissingFolders();
    void readmeLayoutNamesEveryFolder();
    void connectionCheckFindsNames_data();
    void connectionCheckFindsNames();
    void connectionsAreTyped();

private:
    // Every call reads the tree from disk again, so the tests share no state and can run alone or
    // in any order.
    static CIncludeGraph loadTree()
    {
        CIncludeGraph graph;
        graph.load(QStringLiteral(LUMORA_ROOT));
        return graph;
    }
};

// The folders under src/, src/pages/, platform/ and tools/ that README's layout section does not
// name: src/<name> for the libraries, the bare folder name (a whole word) for the others.
static QStringList missingFromLayout(const QString& root, const QString& readme)
{
    // The line break in front keeps the search to a heading at the start of a line, so the same
    // words inside a sentence do not count.
    const int start = readme.indexOf(QLatin1String("\n## Layout"));
    // The search for the next heading starts one character on, or it would find the layout heading
    // itself. A deeper heading with three hashes does not end the section, as a blank must follow
    // the second hash.
    const int end = start < 0 ? -1 : readme.indexOf(QLatin1String("\n## "), start + 1);
    if (start < 0)
        return {QStringLiteral("README has no layout section")};
    // A length of -1 makes mid() take the rest of the text, for a layout section that is the last
    // one.
    const QString layout = readme.mid(start, end < 0 ? -1 : end - start);
    QStringList missing;
    const auto folders = [&](const QString& under) {
        return QDir(root + QLatin1Char('/') + under).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    };
    // The folder src/pages is left out here because its subfolders are checked one by one below.
    for (const QString& name : folders(QStringLiteral("src"))) {
        if (name != QLatin1String("pages") && !layout.contains(QLatin1String("src/") + name))
            missing << QLatin1String("src/") + name;
    }
    for (const QString& under : {QStringLiteral("src/pages"), QStringLiteral("platform"), QStringLiteral("tools")}) {
        for (const QString& name : folders(under)) {
            // Neither a word character nor a slash may touch the name: "log" is found in "  log
            // the log page" but not in "catalog" or "src/log". The name is escaped because a
            // folder name may hold characters with a meaning in a pattern.
            const QRegularExpression word(
                QStringLiteral("(^|[^\\w/])%1([^\\w/]|$)").arg(QRegularExpression::escape(name)));
            if (!layout.contains(word))
                missing << under + QLatin1Char('/') + name;
        }
    }
    return missing;
}

// The include graph of the files, written to a temporary tree; *written false when they could not be.
static CIncludeGraph graphOf(const Files& files, bool* written)
{
    // The folder is deleted when this function returns, so the returned graph has to answer from
    // what load() read.
    QTemporaryDir dir;
    *written = dir.isValid();
    // The first failure ends the loop and leaves *written false. The written count is compared
    // with the size in UTF-8 bytes, as the number of characters can be smaller; an empty file
    // passes with 0 equal to 0.
    for (auto it = files.cbegin(); *written && it != files.cend(); ++it) {
        const QString path = QDir(dir.path()).filePath(it.key());
        QFile f(path);
        *written = QDir().mkpath(QFileInfo(path).path()) && f.open(QIODevice::WriteOnly)
            && f.write(it.value().toUtf8()) == it.value().toUtf8().size();
    }
    CIncludeGraph graph;
    graph.load(dir.path());
    return graph;
}

// Gives a quoted include line with its line break, so that several can be joined with + into one
// file text.
static QString inc(const QString& name)
{
    return QStringLiteral("#include \"%1\"\n").arg(name);
}

void TestLayering::checkerFindsFaults_data()
{
    // Each row holds the files of a small tree and the exact findings of three checks. A row meant
    // for one check also states that the other two stay silent on it.
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("upward");
    QTest::addColumn<QStringList>("intoClient");
    QTest::addColumn<QStringList>("circles");

    // Includes of a lower layer are fine, and so is the Qt header in angle brackets, which belongs
    // to no layer.
    QTest::newRow("downward only") << Files{{"src/core/a.h", ""},
                                            {"src/data/b.cpp", inc("core/a.h")},
                                            {"src/app/main.cpp", inc("data/b.h") + "#include <QString>\n"},
                                            {"src/data/b.h", inc("core/a.h")}}
                                   << QStringList() << QStringList() << QStringList();
    QTest::newRow("core includes widgets")
        << Files{{"src/core/a.cpp", inc("widgets/w.h")}, {"src/widgets/w.h", ""}}
        << QStringList{"src/core/a.cpp -> widgets/w.h"} << QStringList() << QStringList();
    // The two headers include each other, yet only the one from handles to mainwindow is expected
    // as upward, and a pair is not expected as a circle.
    QTest::newRow("handles include the main window")
        << Files{{"src/handles/h.h", inc("mainwindow/m.h")}, {"src/mainwindow/m.h", inc("handles/h.h")}}
        << QStringList{"src/handles/h.h -> mainwindow/m.h"} << QStringList() << QStringList();
    QTest::newRow("stand-in includes the client")
        << Files{{"platform/q/x.cpp", inc("core/a.h")}, {"src/core/a.h", ""}} << QStringList()
        << QStringList{"platform/q/x.cpp -> core/a.h"} << QStringList();
    QTest::newRow("stand-ins share headers by folder")
        << Files{{"platform/q/src/x.cpp", inc("wire.h")}, {"platform/w/include/wire.h", ""}} << QStringList()
        << QStringList() << QStringList();
    // Header and source of one name count as one unit, so a and b know each other here through
    // their sources. Two such units are allowed; the rows below show that three are not.
    QTest::newRow("two units knowing each other") << Files{{"src/core/a.h", ""},
                                                           {"src/core/a.cpp", inc("core/a.h") + inc("core/b.h")},
                                                           {"src/core/b.h", ""},
                                                           {"src/core/b.cpp", inc("core/b.h") + inc("core/a.h")}}
                                                  << QStringList() << QStringList() << QStringList();
    // The way round is a to b to c to a, and it exists only when each source is joined with its
    // header. Unit d includes a but nothing includes d, so it must not appear in the circle. The
    // finding names units without their endings, in alphabetical order and parted by blanks.
    QTest::newRow("circle of three through sources")
        << Files{{"src/core/a.cpp", inc("core/b.h")}, {"src/core/b.h", ""},
                 {"src/core/b.cpp", inc("core/c.h")}, {"src/core/c.h", ""},
                 {"src/core/c.cpp", inc("core/a.h")}, {"src/core/a.h", ""},
                 {"src/core/d.cpp", inc("core/a.h")}}
        << QStringList() << QStringList() << QStringList{"src/core/a src/core/b src/core/c"};
    // Modules one and two never include each other; each only forms a pair with the hub. All three
    // can still reach one another through it, so they are expected as one circle, unlike a pair
    // that stands alone.
    QTest::newRow("hub and two modules that call it")
        << Files{{"platform/s/hub.cpp", inc("one.h") + inc("two.h")},
                 {"platform/s/hub.h", ""},
                 {"platform/s/one.cpp", inc("hub.h")},
                 {"platform/s/one.h", ""},
                 {"platform/s/two.cpp", inc("hub.h")},
                 {"platform/s/two.h", ""}}
        << QStringList() << QStringList() << QStringList{"platform/s/hub platform/s/one platform/s/two"};
}

void TestLayering::checkerFindsFaults()
{
    QFETCH(Files, files);
    QFETCH(QStringList, upward);
    QFETCH(QStringList, intoClient);
    QFETCH(QStringList, circles);

    bool written = false;
    const CIncludeGraph graph = graphOf(files, &written);
    QVERIFY(written);
    // The lists are compared whole, so a missing finding, an extra one or another order fails the
    // row.
    QCOMPARE(graph.upwardIncludes(), upward);
    QCOMPARE(graph.platformIntoClient(), intoClient);
    QCOMPARE(graph.circles(), circles);
}

void TestLayering::treeKeepsLayers()
{
    const QStringList found = loadTree().upwardIncludes();
    // The joined list is the failure message, so one run shows all the findings and not just the
    // first.
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
}

void TestLayering::standInsStandAlone()
{
    const QStringList found = loadTree().platformIntoClient();
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
}

void TestLayering::treeHasNoCircles()
{
    const CIncludeGraph graph = loadTree();
    // The real tree must be read at all, or the checks above pass on nothing.
    QVERIFY(QFile::exists(QStringLiteral(LUMORA_ROOT "/src/core/appcontext.h")));
    const QStringList found = graph.circles();
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
}

void TestLayering::pagesCheckFindsMainWindow_data()
{
    // The same include of the main window is put into different files, so that only the place of
    // the including file decides. In page p, w.cpp and w.h are reported while penv.cpp is not.
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("found");
    const QString window = inc("mainwindow/m.h");
    QTest::newRow("page widget") << Files{{"src/pages/p/w.cpp", window}, {"src/mainwindow/m.h", ""}}
                                 << QStringList{"src/pages/p/w.cpp -> mainwindow/m.h"};
    QTest::newRow("page header") << Files{{"src/pages/p/w.h", window}, {"src/mainwindow/m.h", ""}}
                                 << QStringList{"src/pages/p/w.h -> mainwindow/m.h"};
    QTest::newRow("environment object") << Files{{"src/pages/p/penv.cpp", window}, {"src/mainwindow/m.h", ""}}
                                        << QStringList();
    QTest::newRow("lower layers") << Files{{"src/pages/p/w.cpp", inc("widgets/x.h")}, {"src/widgets/x.h", ""}}
                                  << QStringList();
    // The rule is about pages only: a file of the main window's own folder may include its header.
    QTest::newRow("the main window itself")
        << Files{{"src/mainwindow/a.cpp", window}, {"src/mainwindow/m.h", ""}} << QStringList();
}

void TestLayering::pagesCheckFindsMainWindow()
{
    QFETCH(Files, files);
    QFETCH(QStringList, found);
    bool written = false;
    const CIncludeGraph graph = graphOf(files, &written);
    QVERIFY(written);
    QCOMPARE(graph.pagesIntoMainWindow(), found);
}

// Pages reach the main window only through their environment objects.
void TestLayering::pagesReachMainWindowOnlyThroughEnvironment()
{
    const QStringList found = loadTree().pagesIntoMainWindow();
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
}

// What the target links (all its target_link_libraries statements, comments dropped) that would
// bring Qt Widgets or a client library into it.
static QStringList widgetLinks(const QString& cmake, const QString& target)
{
    // Comments are cut line by line before the search, because a statement may run over several
    // lines and a hash ends only its own line. The line breaks are put back so that words on
    // neighbouring lines stay apart.
    QString text;
    for (const QString& line : cmake.split('\n')) {
        const int hash = line.indexOf('#');
        text += (hash >= 0 ? line.left(hash) : line) + '\n';
    }
    // Blank space must follow the target's name, so lumora_core does not match a statement for
    // lumora_core_extra. The list runs to the first closing bracket and may cross line breaks.
    const QRegularExpression statement(
        QStringLiteral("target_link_libraries\\s*\\(\\s*%1\\s+([^)]*)\\)").arg(QRegularExpression::escape(target)));
    QStringList found;
    for (auto it = statement.globalMatch(text); it.hasNext();) {
        // Splitting at any blank space handles lists on one line and on several alike. Words such
        // as PUBLIC stay in the list and simply match neither test below.
        const QStringList items = it.next().captured(1).split(QRegularExpression(QStringLiteral("\\s+")),
                                                              Qt::SkipEmptyParts);
        // Looking for "Widgets" anywhere in the item catches Qt6::Widgets, Qt::Widgets and a
        // generator expression around either. The target's own name is not among the items, so the
        // lumora_ prefix finds only other libraries.
        for (const QString& item : items)
            if (item.contains(QLatin1String("Widgets")) || item.startsWith(QLatin1String("lumora_")))
                found << item;
    }
    return found;
}

void TestLayering::linkCheckFindsWidgets_data()
{
    QTest::addColumn<QString>("cmake");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("core only") << "target_link_libraries(lumora_core PUBLIC Qt6::Core Threads::Threads)\n"
                               << QStringList();
    QTest::newRow("widgets on a later line")
        << "target_link_libraries(lumora_core PUBLIC Qt6::Core\n  Qt6::Gui\n  Qt6::Widgets)\n"
        << QStringList{"Qt6::Widgets"};
    // The links of a target may be spread over several statements, so the search must not stop at
    // the first. This one also has a blank after the bracket.
    QTest::newRow("second statement") << "target_link_libraries(lumora_core PUBLIC Qt6::Core)\ntarget_link_libraries( "
                                         "lumora_core PRIVATE Qt::Widgets)\n"
                                      << QStringList{"Qt::Widgets"};
    QTest::newRow("client library") << "target_link_libraries(lumora_core PUBLIC lumora_widgets Qt6::Core)\n"
                                    << QStringList{"lumora_widgets"};
    QTest::newRow("generator expression") << "target_link_libraries(lumora_core PUBLIC $<$<BOOL:ON>:Qt6::Widgets>)\n"
                                          << QStringList{"$<$<BOOL:ON>:Qt6::Widgets>"};
    QTest::newRow("another target") << "target_link_libraries(lumora_core_extra PUBLIC Qt6::Widgets)\n"
                                    << QStringList();
    QTest::newRow("commented out") << "# target_link_libraries(lumora_core PUBLIC Qt6::Widgets)\n"
                                      "target_link_libraries(lumora_core PUBLIC Qt6::Core) # not Qt6::Widgets\n"
                                   << QStringList();
}

void TestLayering::linkCheckFindsWidgets()
{
    QFETCH(QString, cmake);
    QFETCH(QStringList, found);
    QCOMPARE(widgetLinks(cmake, QStringLiteral("lumora_core")), found);
}

void TestLayering::coreLinksNoWidgets()
{
    QFile file(QStringLiteral(LUMORA_ROOT "/src/core/CMakeLists.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString cmake = QString::fromUtf8(file.readAll());
    // If the target were renamed or its statement written differently, nothing would be found and
    // the test would pass without having checked anything.
    QVERIFY(cmake.contains(QLatin1String("target_link_libraries(lumora_core")));
    const QStringList found = widgetLinks(cmake, QStringLiteral("lumora_core"));
    QVERIFY2(found.isEmpty(), qPrintable(found.join(' ')));
}

void TestLayering::coreIncludesNoWidgets()
{
    // Any header of Qt's widgets module, by its class name or its module path.
    const QDir widgets(QLibraryInfo::path(QLibraryInfo::HeadersPath) + QStringLiteral("/QtWidgets"));
    // The names are judged by whether a header of that name exists in this folder. Without the
    // folder every plain name would pass, so a known header must be there first.
    QVERIFY2(widgets.exists(QStringLiteral("QWidget")), qPrintable(widgets.path()));
    // The multiline option lets the anchor match at the start of every line and not just at the
    // start of the file.
    const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*<([^>]+)>"),
                                     QRegularExpression::MultilineOption);
    QStringList found;
    int files = 0;
    for (QDirIterator it(QStringLiteral(LUMORA_ROOT "/src/core"), {"*.h", "*.cpp"}, QDir::Files); it.hasNext();) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        ++files;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString name = m.next().captured(1);
            // A name with a path counts only when it begins with QtWidgets/; a plain one such as
            // QWidget is looked up among the module's headers. So QtCore/QString passes by its
            // path, and QString because the folder has no such header.
            if (name.startsWith(QLatin1String("QtWidgets/")) || (!name.contains('/') && widgets.exists(name)))
                found << QFileInfo(f.fileName()).fileName() + " -> " + name;
        }
    }
    // Guards against a wrong path: an empty folder would give no findings and pass.
    QVERIFY(files > 10);
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
}

// The text with every comment and every string or character literal blanked out (line breaks
// kept), so that only code is searched.
static QString codeOnly(const QString& text)
{
    // The scan reads the unchanged text and writes only into the copy, so blanked characters
    // cannot affect what follows. The copy keeps its length, which lets a position in it stand for
    // the same position in the source.
    QString out = text;
    const int n = int(text.size());
    // The upper end is cut at the size of the text, so callers may pass an end beyond it, as
    // happens with a literal that is never closed.
    auto blank = [&](int from, int to) {
        for (int k = from; k < to && k < n; ++k)
            if (out[k] != QLatin1Char('\n'))
                out[k] = QLatin1Char(' ');
    };
    for (int i = 0; i < n;) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            // The position stops on the line break itself, which the next round passes over as
            // code. A comment on the last line has none, and then the scan ends.
            const int end = text.indexOf(QLatin1Char('\n'), i);
            blank(i, end < 0 ? n : end);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int end = text.indexOf(QLatin1String("*/"), i + 2);
            blank(i, end < 0 ? n : end + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('R') && next == QLatin1Char('"') && (i == 0 || !text[i - 1].isLetterOrNumber())) {
            // A raw string ends only at a bracket, its own delimiter and a quote, and backslashes
            // mean nothing in it. In R"(SLOT(q))" the delimiter is empty, so the end is the first
            // bracket followed directly by a quote: the bracket after q is passed over and the
            // next one closes it.
            const int open = text.indexOf(QLatin1Char('('), i + 2);
            const QString close = QLatin1Char(')') + text.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const int end = open < 0 ? -1 : text.indexOf(close, open);
            blank(i, end < 0 ? n : end + int(close.size()));
            i = end < 0 ? n : end + int(close.size());
        } else if (c == QLatin1Char('"') || (c == QLatin1Char('\'') && !(i > 0 && text[i - 1].isLetterOrNumber()))) {
            // A single quote straight after a letter or digit does not get here, so the separator
            // in 1'000 opens no literal.
            int k = i + 1;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // literal. A line break does end it, which keeps a stray quote from blanking the lines
            // below.
            while (k < n && text[k] != c && text[k] != QLatin1Char('\n'))
                k += text[k] == QLatin1Char('\\') ? 2 : 1;
            blank(i, k + 1);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// "path:line" of each connection made or looked up by the name of a signal or slot: SIGNAL() and
// SLOT() texts, and the meta-object's look-ups by name. Such a connection to a renamed or changed
// signal compiles and then silently does nothing.
static QStringList connectionsByName(const Files& files)
{
    // The word boundary keeps longer names out: MY_SIGNAL( does not match, as the underscore is a
    // word character. SIGNAL and SLOT need a bracket after them, with or without blanks; the
    // look-ups are found by name alone.
    static const QRegularExpression byName(QStringLiteral("\\b(SIGNAL|SLOT)\\s*\\(|\\bindexOf(Signal|Slot|Method)\\b"));
    QStringList found;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString code = codeOnly(it.value());
        for (auto m = byName.globalMatch(code); m.hasNext();) {
            const int at = int(m.next().capturedStart());
            // The line is the number of line breaks before the match plus one. This holds for the
            // source too, since blanking keeps both length and line breaks.
            found << QStringLiteral("%1:%2").arg(it.key()).arg(code.left(at).count(QLatin1Char('\n')) + 1);
        }
    }
    return found;
}

void TestLayering::connectionCheckFindsNames_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("typed") << Files{{"a.cpp", "connect(a, &A::sig_x, b, &B::slot_x);\n"}} << QStringList();
    // The text begins with an empty line, so one break comes before the match and the line is 1 +
    // 1 = 2. It is expected twice, once for SIGNAL and once for SLOT, as findings are not merged
    // by line.
    QTest::newRow("string signal and slot")
        << Files{{"a.cpp", "\nconnect(a, SIGNAL(sig_x(long)), b, SLOT(slot_x(long)));\n"}}
        << QStringList{"a.cpp:2", "a.cpp:2"};
    QTest::newRow("space before the bracket")
        << Files{{"a.h", "x;\ny;\nconnect(a, SIGNAL (s()), b, SLOT (t()));"}} << QStringList{"a.h:3", "a.h:3"};
    QTest::newRow("look-up by name")
        << Files{{"b.cpp", "if (w->metaObject()->indexOfSignal(\"sig_AddDevices(QList<int>)\") >= 0)\n"}}
        << QStringList{"b.cpp:1"};
    QTest::newRow("slot and method look-ups")
        << Files{{"c.cpp", "m->indexOfSlot(n);\nm->indexOfMethod(n);\n"}} << QStringList{"c.cpp:1", "c.cpp:2"};
    // One text goes through every branch of the blanking: line comment, block comment over two
    // lines, string, character literal with a bracket, and raw string. If any of them ended too
    // early, a name would show up as code.
    QTest::newRow("in comments and texts")
        << Files{{"d.cpp",
                  "// SIGNAL(x) once\n/* SLOT(y)\n indexOfSignal */ f(\"SIGNAL(z)\");\n"
                  "g('(');\nh(R\"(SLOT(q))\");\n"}}
        << QStringList();
    QTest::newRow("other words") << Files{{"e.cpp", "MY_SIGNAL(x); mySLOT(y); theindexOfSignalCount = 1;\n"}}
                                 << QStringList();
}

void TestLayering::connectionCheckFindsNames()
{
    QFETCH(Files, files);
    QFETCH(QStringList, found);
    QCOMPARE(connectionsByName(files), found);
}

// Every connection in src/ is typed: renaming a signal then fails the build instead of quietly
// dropping what it carried.
void TestLayering::connectionsAreTyped()
{
    Files files;
    for (QDirIterator it(QStringLiteral(LUMORA_ROOT "/src"), {"*.h", "*.cpp"}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The root's length plus one for the slash is cut off, so findings read as src/ paths. The
        // path is also the map's key, which puts the findings in path order.
        files.insert(f.fileName().mid(int(qstrlen(LUMORA_ROOT)) + 1), QString::fromUtf8(f.readAll()));
    }
    // A wrong root or a filter that matches nothing would otherwise pass with no findings.
    QVERIFY(files.size() > 100);
    const QStringList found = connectionsByName(files);
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
}

void TestLayering::layoutCheckFindsMissingFolders()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* folder : {"src/core", "src/media", "src/pages/log", "platform/playsdk", "tools/skinart"})
        QVERIFY(QDir(dir.path()).mkpath(QLatin1String(folder)));
    // The layout section names src/core in full and log and playsdk as bare words. The names
    // src/media and skinart stand only under the next heading, so both must be reported as
    // missing: text outside the section does not count.
    const QString readme = QStringLiteral("# X\n\n## Layout\n\n    src/core   core\n      log    the log page\n"
                                          "      playsdk  player\n\n## Other\n\nsrc/media skinart\n");
    QCOMPARE(missingFromLayout(dir.path(), readme),
             QStringList({QStringLiteral("src/media"), QStringLiteral("tools/skinart")}));
    // Without a layout section there is a single finding that says so, and not one for each of the
    // folders.
    QCOMPARE(missingFromLayout(dir.path(), QStringLiteral("# X\n")).size(), 1);
}

void TestLayering::readmeLayoutNamesEveryFolder()
{
    QFile readme(QStringLiteral(LUMORA_ROOT "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QStringList missing = missingFromLayout(QStringLiteral(LUMORA_ROOT), QString::fromUtf8(readme.readAll()));
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
}

QTEST_GUILESS_MAIN(TestLayering)
#include "test_layering.moc"
