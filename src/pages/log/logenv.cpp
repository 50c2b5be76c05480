/*
 * Gives the log page its access to the world outside it. Where a substitute has been filled in, it
 * is used; otherwise the process-wide object or the real dialog is. The choice is made anew on
 * each call and nothing is kept, so a member changed later takes effect at once.
 */
#include "pages/log/logenv.h"

#include "core/initlanguage.h"
#include "data/organizationdata.h"
#include "widgets/information.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

COrganizationData* CLogEnv::Store() const
{
    return store ? store : COrganizationData::GetInstance();
}

CProcessInfoDb* CLogEnv::Db() const
{
    // Going through Store() means that a substituted store also brings its own record database,
    // unless db is set.
    return db ? db : &Store()->ProcessInfoDb();
}

void CLogEnv::Inform(const QString& text) const
{
    if (inform) {
        inform(text);
        return;
    }
    CInformation::Tell(text);
}

bool CLogEnv::Ask(const QString& text, CInformation::MessageKind kind) const
{
    // A substitute gets the text alone; the kind matters only to the real box.
    return ask ? ask(text) : CInformation::Ask(text, kind);
}

QString CLogEnv::ChooseSaveFile(QWidget* parent, const QString& suggested) const
{
    if (chooseSaveFile)
        return chooseSaveFile(parent, suggested);
    return QFileDialog::getSaveFileName(parent,
                                        CInitLanguage::GetInstance()->Translate(QStringLiteral(LANG_KEY("Log.Save"))),
                                        suggested, QStringLiteral("XML files(*.xml)"));
}

QString CLogEnv::DefaultExportFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // An empty or missing desktop path fails isDir, so the home folder is taken.
    return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

void CLogEnv::OpenFile(const QString& path) const
{
    if (openFile) {
        openFile(path);
        return;
    }
    // A local-file URL: the native path after "file:///" would give four slashes here.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
