/*
 * Fills a path field from choosers instead of the keyboard. A click on the button runs
 * button_click, which picks the chooser from fileMode and, for other modes, binFilter; file names
 * then pass through TakeFile, while folders are set directly. A cancelled choice leaves the old
 * text in place.
 */
#include "widgets/filelineedit.h"

#include "widgets/skinstyle.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

CFileLineEdit::CFileLineEdit(QWidget* parent) : QLineEdit(parent)
{
    // A sibling of the field, not its child, so resizeEvent places it in the parent's coordinates.
    m_pButton = new QPushButton(parent);
    m_pButton->setObjectName(QStringLiteral("filebutton"));
    m_pButton->setStyleSheet(QStringLiteral("border-image: url(") + SkinPath(QStringLiteral("/Dialog/file.png"))
                             + QStringLiteral(");border: 0px solid;padding:0px"));
    setFocusPolicy(Qt::NoFocus);
    connect(m_pButton, &QPushButton::clicked, this, &CFileLineEdit::button_click);

    m_choosers.openFile = [](QWidget* owner, const QString& caption, const QString& dir, const QString& filter) {
        return QFileDialog::getOpenFileName(owner, caption, dir, filter);
    };
    m_choosers.existingFolder = [](QWidget* owner, const QString& caption, const QString& dir) {
        return QFileDialog::getExistingDirectory(owner, caption, dir, QFileDialog::ShowDirsOnly);
    };
}

void CFileLineEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    const QRect g = geometry();
    // For a 200 by 24 field at (10, 20) the button goes to x = 10 + 200 - 24 = 186 and y = 21, 23
    // wide and 22 high. The text margin set next keeps the text from running under it.
    m_pButton->setGeometry(g.x() + g.width() - g.height(), g.y() + 1, g.height() - 1, g.height() - 2);
    setTextMargins(0, 0, m_pButton->width(), 0);
}

void CFileLineEdit::TakeFile(const QString& name)
{
    // Opened only to test that the file can be read; nothing is read from it here.
    QFile file(name);
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QFileInfo info(name);
    setText(info.absolutePath() + QLatin1Char('/') + info.fileName());
    file.close();
}

void CFileLineEdit::button_click()
{
    if (fileMode == 1) {
        TakeFile(
            m_choosers.openFile(this, QStringLiteral("Select a wav file"), text(), QStringLiteral("Wav File(*.wav)")));
    } else if (fileMode == 2) {
        TakeFile(
            m_choosers.openFile(this, QStringLiteral("Select a xml file"), text(), QStringLiteral("Xml File(*.xml)")));
    } else if (binFilter) {
        TakeFile(m_choosers.openFile(this, QString(), text(), QStringLiteral("*.bin;;*.*")));
    } else {
        QString folder = m_choosers.existingFolder(this, text(), QDir::currentPath());
        if (!folder.isEmpty())
            setText(folder.replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
}
