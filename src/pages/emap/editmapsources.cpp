/*
 * Builds the form for adding a map picture and, on OK, turns its fields into a picture copied to
 * the maps folder. on_ok_clicked reads the fields into m_path, m_name and m_description, checks
 * them, copies the file and only then accepts; a refusal goes through Tell and leaves the dialog
 * open. Read the three getters only after the dialog was accepted, because a refused OK has
 * already stored what was typed.
 */
#include "pages/emap/editmapsources.h"

#include "core/initlanguage.h"
#include "pages/emap/mappicturecopy.h"
#include "widgets/information.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}
} // namespace

CEditMapSources::CEditMapSources(QWidget* parent, Env env) : CTitleDialog(parent, true), m_env(std::move(env))
{
    setObjectName(QStringLiteral("CEditMapSources"));
    SetTitle(Tr(LANG_KEY("Emap.Add Picture")));
    QWidget* central = AddContentForm(QStringLiteral("CEditMapSourcesClass"), QSize(399, 237),
                                      QStringLiteral("verticalLayout"));
    auto* grid = new QGridLayout(central);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(11, 11, 11, 11);
    grid->setSpacing(6);
    auto label = [&](const char* name, const char* key) {
        auto* l = new QLabel(Tr(key), central);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto button = [&](const char* name, const char* key) {
        auto* b = new QPushButton(Tr(key), central);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(75, 23);
        return b;
    };
    filepath = new QLineEdit(central);
    filepath->setObjectName(QStringLiteral("filepath"));
    filepath->setMinimumHeight(23);
    // The path may be typed as well as chosen; OK checks that a picture is there.
    filepath->setClearButtonEnabled(true);
    mapName = new QLineEdit(central);
    mapName->setObjectName(QStringLiteral("mapName"));
    mapName->setMinimumHeight(23);
    description = new QTextEdit(central);
    description->setObjectName(QStringLiteral("description"));
    // Pasted formatting is dropped on entry, so what the operator sees is what toPlainText returns
    // on OK.
    description->setAcceptRichText(false);
    for (QWidget* w :
         {static_cast<QWidget*>(filepath), static_cast<QWidget*>(mapName), static_cast<QWidget*>(description)})
        w->setContextMenuPolicy(Qt::NoContextMenu);
    browse = button("browse", LANG_KEY("Emap.Browse"));
    btnOk = button("btnOk", LANG_KEY("Emap.OK"));
    cancel = button("cancel", LANG_KEY("Emap.Cancel"));
    grid->addWidget(label("label", LANG_KEY("Emap.Picture Path:")), 0, 0);
    grid->addWidget(filepath, 0, 1, 1, 2);
    grid->addWidget(browse, 0, 3);
    grid->addWidget(label("label_2", LANG_KEY("Emap.Picture Name:")), 1, 0);
    grid->addWidget(mapName, 1, 1, 1, 2);
    grid->addWidget(label("label_3", LANG_KEY("Emap.Picture Discribe:")), 2, 0);
    grid->addWidget(description, 2, 1, 1, 3);
    // The spacer takes the spare width of the button row, which keeps OK and Cancel at the right
    // edge.
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 3, 1);
    grid->addWidget(btnOk, 3, 2);
    grid->addWidget(cancel, 3, 3);
    setTabOrder(filepath, browse);
    setTabOrder(browse, mapName);
    setTabOrder(mapName, description);
    filepath->setFocus();
    connect(browse, &QPushButton::clicked, this, &CEditMapSources::on_browse_clicked);
    connect(btnOk, &QPushButton::clicked, this, &CEditMapSources::on_ok_clicked);
    connect(cancel, &QPushButton::clicked, this, &CEditMapSources::on_cancel_clicked);
}

// Every refusal on OK passes through here; key is untranslated, and the translated text goes to
// m_env.inform when it is set.
void CEditMapSources::Tell(const char* key) const
{
    const QString text = Tr(key);
    if (m_env.inform)
        m_env.inform(text);
    else
        CInformation::Tell(text);
}

void CEditMapSources::on_browse_clicked()
{
    const QString path = m_env.choose
        ? m_env.choose(this)
        : QFileDialog::getOpenFileName(this, Tr(LANG_KEY("Browse")), QDir::currentPath(),
                                       QStringLiteral("Images (*.png *.xpm *.jpg *.bmp)"));
    filepath->setText(path);
}

void CEditMapSources::on_ok_clicked()
{
    // Trimming makes a path of blanks count as empty below and lets a path pasted with blanks
    // around it be found.
    m_path = filepath->text().trimmed();
    m_name = mapName->text();
    m_description = description->toPlainText();
    if (m_path.isEmpty()) {
        Tell(LANG_KEY("Emap.The path of picture is empty!"));
        filepath->setFocus();
        return;
    }
    // isFile is also false for a folder, so a path that exists but names no file is refused here.
    if (!QFileInfo(m_path).isFile()) {
        Tell(LANG_KEY("Emap.There is no picture file at that path!"));
        filepath->setFocus();
        return;
    }
    if (m_name.isEmpty()) {
        Tell(LANG_KEY("Emap.The name of picture is empty!"));
        mapName->setFocus();
        return;
    }
    // The copy comes last, so a form that fails a check leaves no file behind in the maps folder.
    QString copy;
    const CMapPictureCopy::Result result = CMapPictureCopy::Copy(m_path, m_env.mapsFolder, &copy);
    if (result != CMapPictureCopy::Copied) {
        Tell(CMapPictureCopy::ErrorKey(result));
        return;
    }
    // From here on PicturePath gives the copy's name instead of the source path; after a failed
    // copy it still holds the source path.
    m_path = copy;
    accept();
}

void CEditMapSources::on_cancel_clicked()
{
    reject();
}
