#include "appcontext.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString g_programFolder;

QString AbsoluteIfExists(const QString& base, const QString& relative)
{
    QDir dir(base);
    if (!dir.cd(relative))
        return QString();
    return dir.absolutePath();
}
} // namespace

void CAppContext::SetProgramFolder(const QString& folder)
{
    g_programFolder = QDir(folder).absolutePath();
}

QString CAppContext::ProgramFolder()
{
    if (g_programFolder.isEmpty() && QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return g_programFolder;
}

CAppContext* CAppContext::GetInstance()
{
    static CAppContext* instance = new CAppContext();
    return instance;
}

CAppContext::CAppContext()
{
    const QString program = ProgramFolder();
    strDataFolder = AbsoluteIfExists(program, QStringLiteral("../Organization/"));
    strResourceFolder = AbsoluteIfExists(program, QStringLiteral("../"));
    strQssFolder = AbsoluteIfExists(program, QStringLiteral("../Qss/"));
}
