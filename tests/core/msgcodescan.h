#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

// Finds message numbers used by value in C++ text: a literal from 1 to 499 compared with or
// assigned to a `code`, passed as the first argument of the helpers that build messages (not members of the same name), or used
// as a case label of a switch over a code. Comments and texts in quotes are skipped; one entry
// per line that has any.
namespace MsgCodeScan {

inline QStringList Find(const QString& text)
{
    static const QString kNumber = QStringLiteral("([1-9]\\d{0,2})\\b");
    static const QRegularExpression compare(QStringLiteral("\\bcode\\s*(?:==|!=|>=|<=|<|>)\\s*") + kNumber);
    static const QRegularExpression assign(QStringLiteral("\\.code\\s*=\\s*") + kNumber + QStringLiteral("\\s*;"));
    static const QRegularExpression call(
        QStringLiteral("(?<![.>])\\b(?:Message|Request|PostDeviceRequest|PostSelf|Notify|PostCloudRequest)\\(\\s*")
        + kNumber + QStringLiteral("\\s*[,)]"));
    static const QRegularExpression codeSwitch(QStringLiteral("\\bswitch\\s*\\([^)]*\\bcode\\b[^)]*\\)"));
    static const QRegularExpression quoted(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\""));
    static const QRegularExpression caseLabel(QStringLiteral("\\bcase\\s+") + kNumber + QStringLiteral("\\s*:"));

    QStringList hits;
    const QStringList lines = text.split(QLatin1Char('\n'));
    int depth = 0;
    QVector<int> switches; // brace depth outside each open switch over a code
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        line.replace(quoted, QStringLiteral("\"\""));
        const int comment = line.indexOf(QStringLiteral("//"));
        if (comment >= 0)
            line.truncate(comment);
        auto inRange = [](const QRegularExpressionMatch& m) { return m.captured(1).toInt() <= 499; };
        bool hit = false;
        for (const QRegularExpression* re : {&compare, &assign, &call}) {
            auto it = re->globalMatch(line);
            while (it.hasNext())
                if (inRange(it.next()))
                    hit = true;
        }
        if (line.contains(codeSwitch))
            switches.append(depth);
        if (!switches.isEmpty()) {
            const QRegularExpressionMatch m = caseLabel.match(line);
            if (m.hasMatch() && inRange(m))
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
