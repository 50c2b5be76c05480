#pragma once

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
// Tests and benchmarks are held to more: a literal may not reach a helper of their own whose first
// parameter is a code either (Helpers() names them; members count, as fixtures are objects), a
// name of the vocabulary may not be given a number of their own, and no message field may be
// written by hand (`.arg2 = ...`): payloads go through the codecs.
namespace MsgCodeScan {

// What Find() looks for besides the forms every source is held to.
struct Rules
{
    QSet<QString> helpers;    // functions and lambdas whose first parameter is a code
    QSet<QString> vocabulary; // names of the codes, not to be defined again by number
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

// Names of the functions and named lambdas whose first parameter is an integer called `code`.
inline QSet<QString> Helpers(const QString& text)
{
    static const QString kCodeParameter = QStringLiteral("\\(\\s*(?:const\\s+)?(?:int|qint32)\\s+code\\b");
    static const QRegularExpression function(QStringLiteral("\\b([A-Za-z_]\\w*)\\s*") + kCodeParameter);
    static const QRegularExpression lambda(QStringLiteral("\\b([A-Za-z_]\\w*)\\s*=\\s*\\[[^\\]]*\\]\\s*")
                                           + kCodeParameter);
    static const QSet<QString> keywords{QStringLiteral("for"), QStringLiteral("if"), QStringLiteral("while"),
                                        QStringLiteral("switch"), QStringLiteral("return")};
    QSet<QString> names;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = Code(raw);
        for (const QRegularExpression* re : {&function, &lambda}) {
            auto it = re->globalMatch(line);
            while (it.hasNext()) {
                const QString name = it.next().captured(1);
                if (!keywords.contains(name))
                    names.insert(name);
            }
        }
    }
    return names;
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
    static const QRegularExpression helperCall(QStringLiteral("\\b([A-Za-z_]\\w*)\\(\\s*") + kNumber
                                               + QStringLiteral("\\s*[,)]"));

    QStringList hits;
    const QStringList lines = text.split(QLatin1Char('\n'));
    int depth = 0;
    QVector<int> switches; // brace depth outside each open switch over a code
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = Code(lines.at(i));
        auto inRange = [](const QRegularExpressionMatch& m, int group) { return m.captured(group).toInt() <= 499; };
        bool hit = false;
        for (const QRegularExpression* re : {&compare, &assign, &call}) {
            auto it = re->globalMatch(line);
            while (it.hasNext())
                if (inRange(it.next(), 1))
                    hit = true;
        }
        // A number next to one of the given names (a helper called, a vocabulary name defined).
        auto named = [&](const QRegularExpression& re, const QSet<QString>& names) {
            auto it = re.globalMatch(line);
            while (!names.isEmpty() && it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                if (names.contains(m.captured(1)) && inRange(m, 2))
                    return true;
            }
            return false;
        };
        if (named(helperCall, rules.helpers) || named(definition, rules.vocabulary))
            hit = true;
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
