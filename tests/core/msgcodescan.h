#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

// Finds message numbers used by value in C++ text: a literal from 1 to 499 compared with or
// assigned to a `code`, passed as the first argument of the helpers that build messages (not members of the same name), or used
// as a case label of a switch over a code. Comments and texts in quotes are skipped; one entry
// per line that has any.
//
// Tests and benchmarks are held to more: a literal may not reach a helper of their own for a
// parameter called `code` either (Helpers() finds them; members count, as fixtures are objects), a
// name of the vocabulary may not be given a number of their own, and no message field may be
// written by hand (`.arg2 = ...`): payloads go through the codecs.
namespace MsgCodeScan {

// What Find() looks for besides the forms every source is held to.
struct Rules
{
    QHash<QString, QSet<int>> helpers; // functions and lambdas taking a code: positions of it
    QSet<QString> vocabulary;          // names of the codes, not to be defined again by number
    bool fieldWrites = false;
};

// The strings in quotes and the comment of a line, blanked.
inline QString Code(QString line)
{
    static const QRegularExpression quoted(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\""));
    line.replace(quoted, QStringLiteral("\"\""));
    const int comment = line.indexOf(QStringLiteral("//"));
    if (comment >= 0)
        line.truncate(comment);
    return line;
}

// The text with every line's strings and comment blanked.
inline QString CodeText(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = Code(line);
    return lines.join(QLatin1Char('\n'));
}

// The arguments of the parenthesis opened at `open`, split at its own commas; empty when it does
// not close. `end` gets the position after the closing parenthesis.
inline QStringList Arguments(const QString& text, int open, int* end = nullptr)
{
    QStringList args;
    int depth = 0;
    int start = open + 1;
    for (int i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (--depth == 0) {
                args << text.mid(start, i - start);
                if (end)
                    *end = i + 1;
                return args;
            }
        } else if (c == QLatin1Char(',') && depth == 1) {
            args << text.mid(start, i - start);
            start = i + 1;
        }
    }
    return {};
}

// Helpers that take a code: name -> positions of their parameters that are an integer called
// `code`. Functions and named lambdas, their parameter lists over several lines too.
using HelperMap = QHash<QString, QSet<int>>;
inline HelperMap Helpers(const QString& text)
{
    static const QRegularExpression opening(QStringLiteral("\\b([A-Za-z_]\\w*)\\s*(?:=\\s*\\[[^\\]]*\\]\\s*)?\\("));
    static const QRegularExpression codeParameter(QStringLiteral("^\\s*(?:const\\s+)?(?:int|qint32)\\s+code\\b"));
    static const QSet<QString> keywords{QStringLiteral("for"), QStringLiteral("if"), QStringLiteral("while"),
                                        QStringLiteral("switch"), QStringLiteral("return")};
    const QString code = CodeText(text);
    HelperMap helpers;
    auto it = opening.globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (keywords.contains(m.captured(1)))
            continue;
        const QStringList args = Arguments(code, m.capturedEnd() - 1);
        for (int i = 0; i < args.size(); ++i)
            if (args.at(i).contains(codeParameter))
                helpers[m.captured(1)].insert(i);
    }
    return helpers;
}

inline void Merge(HelperMap* into, const HelperMap& from)
{
    for (auto it = from.cbegin(); it != from.cend(); ++it)
        (*into)[it.key()] += it.value();
}

// Lines (from 0) where a helper of `helpers` gets a message number by value for its code.
inline QSet<int> HelperCalls(const QString& text, const HelperMap& helpers)
{
    static const QRegularExpression opening(QStringLiteral("\\b([A-Za-z_]\\w*)\\s*\\("));
    static const QRegularExpression number(QStringLiteral("^\\s*([1-9]\\d{0,2})\\s*$"));
    QSet<int> lines;
    if (helpers.isEmpty())
        return lines;
    const QString code = CodeText(text);
    auto it = opening.globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const auto found = helpers.constFind(m.captured(1));
        if (found == helpers.constEnd())
            continue;
        const QStringList args = Arguments(code, m.capturedEnd() - 1);
        for (int i : *found) {
            const QRegularExpressionMatch n = i < args.size() ? number.match(args.at(i)) : QRegularExpressionMatch();
            if (n.hasMatch() && n.captured(1).toInt() <= 499)
                lines.insert(int(code.left(m.capturedStart()).count(QLatin1Char('\n'))));
        }
    }
    return lines;
}

// The names the vocabulary header gives its codes and notifications.
inline QSet<QString> Vocabulary(const QString& header)
{
    static const QRegularExpression name(QStringLiteral("(?:constexpr\\s+qint32\\s+(k\\w+)|\\b(NOTIFY_\\w+))\\s*="));
    QSet<QString> names;
    auto it = name.globalMatch(header);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        names.insert(m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
    }
    return names;
}

inline QStringList Find(const QString& text, const Rules& rules = Rules())
{
    static const QString kNumber = QStringLiteral("([1-9]\\d{0,2})\\b");
    static const QRegularExpression compare(QStringLiteral("\\bcode\\s*(?:==|!=|>=|<=|<|>)\\s*") + kNumber);
    static const QRegularExpression assign(QStringLiteral("\\.code\\s*=\\s*") + kNumber + QStringLiteral("\\s*;"));
    static const QRegularExpression call(
        QStringLiteral("(?<![.>])\\b(?:Message|Request|PostDeviceRequest|PostSelf|Notify|PostCloudRequest)\\(\\s*")
        + kNumber + QStringLiteral("\\s*[,)]"));
    static const QRegularExpression codeSwitch(QStringLiteral("\\bswitch\\s*\\([^)]*\\bcode\\b[^)]*\\)"));
    static const QRegularExpression caseLabel(QStringLiteral("\\bcase\\s+") + kNumber + QStringLiteral("\\s*:"));
    static const QRegularExpression fieldWrite(QStringLiteral("(?:\\.|->)\\s*arg[1-8]\\s*(?:[-+*/|&^]|<<|>>)?=(?!=)"));
    static const QRegularExpression definition(QStringLiteral("(?<![.>\\w])([A-Za-z_]\\w*)\\s*=\\s*") + kNumber);

    QStringList hits;
    const QSet<int> helperCalls = HelperCalls(text, rules.helpers);
    const QStringList lines = text.split(QLatin1Char('\n'));
    int depth = 0;
    QVector<int> switches; // brace depth outside each open switch over a code
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = Code(lines.at(i));
        auto inRange = [](const QRegularExpressionMatch& m, int group) { return m.captured(group).toInt() <= 499; };
        bool hit = helperCalls.contains(i);
        for (const QRegularExpression* re : {&compare, &assign, &call}) {
            auto it = re->globalMatch(line);
            while (it.hasNext())
                if (inRange(it.next(), 1))
                    hit = true;
        }
        // A vocabulary name given a number.
        auto it = definition.globalMatch(line);
        while (!rules.vocabulary.isEmpty() && it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (rules.vocabulary.contains(m.captured(1)) && inRange(m, 2))
                hit = true;
        }
        if (rules.fieldWrites && line.contains(fieldWrite))
            hit = true;
        if (line.contains(codeSwitch))
            switches.append(depth);
        if (!switches.isEmpty()) {
            const QRegularExpressionMatch m = caseLabel.match(line);
            if (m.hasMatch() && inRange(m, 1))
                hit = true;
        }
        depth += int(line.count(QLatin1Char('{'))) - int(line.count(QLatin1Char('}')));
        while (!switches.isEmpty() && depth <= switches.last() && line.contains(QLatin1Char('}')))
            switches.removeLast();
        if (hit)
            hits << QStringLiteral("%1: %2").arg(i + 1).arg(lines.at(i).trimmed());
    }
    return hits;
}

} // namespace MsgCodeScan
