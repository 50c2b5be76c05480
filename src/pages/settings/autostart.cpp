/*
 * Writes, removes and reads back a desktop entry that makes the session start a program. Set and
 * ProgramOfEntry both locate the file through EntryPath, and nothing is cached, so the answer
 * follows the file on disk. ExecValue and ProgramFromExec are inverses: a path written by Set
 * comes back unchanged, and a change to one needs the matching change to the other.
 */
#include "pages/settings/autostart.h"

#include "data/datafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

QString CAutoStart::EntryPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart/") + QLatin1String(kEntryName) + QStringLiteral(".desktop");
}

// For /opt/a$b the quoting gives "/opt/a\$b" and the doubling "/opt/a\\$b". One backslash in the
// path ends up as four.
QString CAutoStart::ExecValue(const QString& programPath)
{
    // Inside double quotes the Exec rules reserve " ` $ and \; the desktop-file string rules then
    // double every backslash once more.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // Runs after the quoting because the backslashes added there must be doubled too.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

// Text that is not enclosed in double quotes is returned whole, with any arguments in it.
QString CAutoStart::ProgramFromExec(const QString& exec)
{
    // Undo the string rules, then the quoting.
    QString text;
    for (int i = 0; i < exec.size(); ++i) {
        // Skips the first of two backslashes and keeps the second; a single backslash stays as it
        // is.
        if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size() && exec[i + 1] == QLatin1Char('\\'))
            ++i;
        text += exec[i];
    }
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return text;
    QString path;
    for (int i = 1; i < text.size() - 1; ++i) {
        // The bound stops before the closing quote, so a backslash right in front of it is kept as
        // text.
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size() - 1)
            ++i;
        path += text[i];
    }
    return path;
}

// The program path is checked only when enabling. On success error is left untouched.
bool CAutoStart::Set(bool enabled, const QString& programPath, QString* error)
{
    const QString path = EntryPath();
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!enabled) {
        if (!QFileInfo::exists(path) || QFile::remove(path))
            return true;
        return fail(QStringLiteral("cannot remove %1").arg(path));
    }
    if (!QDir::isAbsolutePath(programPath))
        return fail(QStringLiteral("the program path is not absolute: %1").arg(programPath));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(path));
    const QByteArray entry = QByteArrayLiteral("[Desktop Entry]\nType=Application\nName=Lumora\n"
                                               "Comment=Video surveillance client\n")
        + "Exec=" + ExecValue(programPath).toUtf8() + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    QString why;
    if (!CDataFile::WritePrivate(path, entry.constData(), entry.size(), &why))
        return fail(QStringLiteral("cannot write %1: %2").arg(path, why));
    return true;
}

bool CAutoStart::IsSet()
{
    return !ProgramOfEntry().isEmpty();
}

// Takes the first line that starts with Exec= and drops those 5 characters; other keys of the
// entry are not looked at.
QString CAutoStart::ProgramOfEntry()
{
    QFile file(EntryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1String("Exec=")))
            return ProgramFromExec(line.mid(5));
    }
    return QString();
}
