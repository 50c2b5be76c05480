/*
 * Maps each source file to the names it includes and reports on the graph this forms. load has to
 * run first, since the reports only read the two maps it fills. Each report turns an included name
 * into a loaded file through resolve, drops names that match none, and judges the rest by path
 * prefix, layer or unit.
 */
#include "includegraph.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

// The position in this list is the rank that upwardIncludes compares. libraryOf also takes it as
// the list of known libraries, so a folder under src/ that is missing here is left out of the
// layer check.
QStringList CIncludeGraph::layerOrder()
{
    return {"core", "data", "logic", "media", "widgets", "handles", "mainwindow", "pages", "app"};
}

void CIncludeGraph::load(const QString& root)
{
    m_includes.clear();
    m_platformByName.clear();
    // Works on the raw text, so an include inside a block comment or an inactive #if counts too.
    // The multiline option lets ^ match at the start of every line.
    static const QRegularExpression includeLine(QStringLiteral("^\\s*#\\s*include\\s*[<\"]([^>\"]+)[>\"]"),
                                                QRegularExpression::MultilineOption);
    const QDir base(root);
    for (const QString& top : {QStringLiteral("src"), QStringLiteral("platform")}) {
        QDirIterator it(base.filePath(top), {"*.h", "*.cpp", "*.hpp", "*.c"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            // A file that cannot be read gets no entry, so includes of it resolve to nothing.
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            const QString rel = base.relativeFilePath(path);
            QStringList names;
            auto m = includeLine.globalMatch(text);
            while (m.hasNext())
                names << m.next().captured(1);
            m_includes.insert(rel, names);
            if (top == QLatin1String("platform"))
                m_platformByName[QFileInfo(rel).fileName()] << rel;
        }
    }
}

// Tries the including file's folder, then src/, then platform/ by base name; an empty result means
// no loaded file matches.
QString CIncludeGraph::resolve(const QString& from, const QString& name) const
{
    // cleanPath folds the dots: "../b/y.h" from src/a/x.cpp becomes src/b/y.h, the form of the
    // map's keys.
    const QString beside = QDir::cleanPath(QFileInfo(from).path() + '/' + name);
    if (m_includes.contains(beside))
        return beside;
    const QString inSrc = QStringLiteral("src/") + name;
    if (m_includes.contains(inSrc))
        return inSrc;
    // Stand-ins reach each other's headers through include folders: match by name,
    // preferring the including file's own package.
    const QStringList candidates = m_platformByName.value(QFileInfo(name).fileName());
    if (candidates.isEmpty())
        return {};
    // For platform/q/x.cpp this is "platform/q/". For a file under src/ no candidate starts with
    // it, so the second loop decides.
    const QString package = from.section('/', 0, 1) + '/';
    for (const QString& c : candidates) {
        if (c.startsWith(package) && c.endsWith(name))
            return c;
    }
    for (const QString& c : candidates) {
        // The slash makes the match begin at a whole folder name: "b/y.h" does not match a path
        // ending in "ab/y.h".
        if (c.endsWith('/' + name))
            return c;
    }
    return {};
}

// src/a/x.h and src/a/x.cpp both give src/a/x, which makes them one node in circles.
QString CIncludeGraph::unitOf(const QString& file)
{
    const int dot = file.lastIndexOf('.');
    return dot > 0 ? file.left(dot) : file;
}

// Empty for a path outside src/, for a file directly in src/ and for the empty result of resolve,
// so callers need only one test.
QString CIncludeGraph::libraryOf(const QString& file)
{
    if (!file.startsWith(QLatin1String("src/")))
        return {};
    const QString lib = file.section('/', 1, 1);
    return layerOrder().contains(lib) ? lib : QString();
}

QStringList CIncludeGraph::upwardIncludes() const
{
    const QStringList order = layerOrder();
    QStringList out;
    for (auto it = m_includes.cbegin(); it != m_includes.cend(); ++it) {
        const QString fromLib = libraryOf(it.key());
        if (fromLib.isEmpty())
            continue;
        for (const QString& name : it.value()) {
            const QString target = resolve(it.key(), name);
            const QString toLib = libraryOf(target);
            // data including widgets is reported, as 4 > 1; an include within one library has
            // equal ranks and passes.
            if (!toLib.isEmpty() && order.indexOf(toLib) > order.indexOf(fromLib))
                out << it.key() + " -> " + name;
        }
    }
    return out;
}

QStringList CIncludeGraph::platformIntoClient() const
{
    QStringList out;
    for (auto it = m_includes.cbegin(); it != m_includes.cend(); ++it) {
        if (!it.key().startsWith(QLatin1String("platform/")))
            continue;
        for (const QString& name : it.value()) {
            if (resolve(it.key(), name).startsWith(QLatin1String("src/")))
                out << it.key() + " -> " + name;
        }
    }
    return out;
}

QStringList CIncludeGraph::pagesIntoMainWindow() const
{
    QStringList out;
    for (auto it = m_includes.cbegin(); it != m_includes.cend(); ++it) {
        if (!it.key().startsWith(QLatin1String("src/pages/"))
            || QFileInfo(unitOf(it.key())).fileName().endsWith(QLatin1String("env")))
            continue;
        for (const QString& name : it.value()) {
            if (resolve(it.key(), name).startsWith(QLatin1String("src/mainwindow/")))
                out << it.key() + " -> " + name;
        }
    }
    return out;
}

QStringList CIncludeGraph::circles() const
{
    QMap<QString, QSet<QString>> edges;
    for (auto it = m_includes.cbegin(); it != m_includes.cend(); ++it) {
        const QString from = unitOf(it.key());
        edges[from];
        for (const QString& name : it.value()) {
            const QString target = resolve(it.key(), name);
            // Dropping edges within a unit keeps a source file's include of its own header from
            // counting as a loop.
            if (!target.isEmpty() && unitOf(target) != from)
                edges[from].insert(unitOf(target));
        }
    }
    // Tarjan's strongly connected components; the unit count bounds the recursion.
    QHash<QString, int> index, low;
    QSet<QString> onStack;
    QStringList stack;
    QStringList out;
    int next = 0;
    // low[v] is the smallest index known to be reachable from v within the open stack. For A -> B
    // -> C -> A the indexes are 0, 1 and 2; C meets A and gets low 0, which passes back through B
    // to A. Only at A do low and index agree, and all three are popped as one component.
    std::function<void(const QString&)> visit = [&](const QString& v) {
        index[v] = low[v] = next++;
        stack << v;
        onStack.insert(v);
        for (const QString& w : edges.value(v)) {
            if (!index.contains(w)) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (onStack.contains(w)) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        if (low[v] == index[v]) {
            QStringList component;
            QString w;
            do {
                w = stack.takeLast();
                onStack.remove(w);
                component << w;
            } while (w != v);
            // Two units that include each other are not reported.
            if (component.size() >= 3) {
                component.sort();
                out << component.join(' ');
            }
        }
    };
    // One visit reaches only what its start leads to, so each unit not yet seen starts another.
    for (auto it = edges.cbegin(); it != edges.cend(); ++it) {
        if (!index.contains(it.key()))
            visit(it.key());
    }
    // Components come out in the order the walk finishes them; sorting gives a steady result.
    out.sort();
    return out;
}
