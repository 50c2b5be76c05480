/*
 * Asks for a view name and a view group and hands both back once they pass its checks. The
 * constructor lays out the form and fills the group box from XMLViewInfo. btnOk_click then either
 * reports the first problem through ShowHint and leaves the dialog open, or copies the name and
 * group id into members and accepts. ViewName and GroupId stay empty until that happens, and the
 * view document is only read here; saving the view is left to the caller.
 */
#include "pages/liveview/saveviewdialog.h"

#include "core/initlanguage.h"
#include "data/xmlviewinfo.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPixmap>
#include <QPushButton>

namespace {
QString Tr(const char* key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// An invisible picture, 1 pixel wide and 24 high like the box's icon size, keeps the rows at least
// 24 pixels high without showing anything.
QIcon RowIcon()
{
    QPixmap blank(1, 24);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}
} // namespace

CSaveViewDialog::CSaveViewDialog(QWidget* parent) : CTitleDialog(parent, true)
{
    SetTitle(Tr(LANG_KEY("LiveView.Save View")));
    QWidget* form = AddContentForm(QStringLiteral("CSaveViewDialog"), QSize(263, 130),
                                   QStringLiteral("verticalLayout"));
    auto* grid = new QGridLayout(form);
    auto* labName = new QLabel(Tr(LANG_KEY("LiveView.View Name:")), form);
    labName->setObjectName(QStringLiteral("labName"));
    lineName = new QLineEdit(form);
    lineName->setObjectName(QStringLiteral("lineName"));
    labHint = new QLabel(form);
    labHint->setObjectName(QStringLiteral("labHint"));
    labHint->setStyleSheet(QStringLiteral("color:red;"));
    labHint->hide();
    auto* labGroup = new QLabel(Tr(LANG_KEY("LiveView.View Group:")), form);
    labGroup->setObjectName(QStringLiteral("labGroup"));
    cmbGroup = new QComboBox(form);
    cmbGroup->setObjectName(QStringLiteral("cmbGroup"));
    cmbGroup->setIconSize(QSize(1, 24));
    btnOk = new QPushButton(Tr(LANG_KEY("LiveView.Ok")), form);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(Tr(LANG_KEY("LiveView.Cancel")), form);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    grid->addWidget(labName, 0, 0);
    grid->addWidget(lineName, 0, 1);
    grid->addWidget(labHint, 1, 1);
    grid->addWidget(labGroup, 2, 0);
    grid->addWidget(cmbGroup, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);

    // Maps group id to group name. QMap sorts its keys as text, so a group "10" is listed before a
    // group "2".
    QMap<QString, QString> groups;
    XMLViewInfo::GetGroups(groups);
    if (groups.isEmpty())
        ShowHint(LANG_KEY("LiveView.Please create a view group!"));
    const QIcon icon = RowIcon();
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        cmbGroup->addItem(icon, it.value(), it.key().toInt());

    connect(btnOk, &QPushButton::clicked, this, &CSaveViewDialog::btnOk_click);
    connect(btnCancel, &QPushButton::clicked, this, &CSaveViewDialog::btnCancel_click);
}

QString CSaveViewDialog::Hint() const
{
    return labHint->text();
}

// Asks for the label's own hidden flag: a hint set in the constructor counts before the dialog is
// on screen, when isVisible would still be false.
bool CSaveViewDialog::HintShown() const
{
    return !labHint->isHidden();
}

void CSaveViewDialog::ShowHint(const QString& key)
{
    labHint->setText(CInitLanguage::GetInstance()->Translate(key));
    labHint->show();
}

void CSaveViewDialog::btnOk_click()
{
    const QString name = lineName->text();
    if (name.isEmpty()) {
        ShowHint(QStringLiteral(LANG_KEY("LiveView.Please input a view name!")));
        return;
    }
    // A view outside every group would never be listed, yet keep its name taken.
    if (cmbGroup->count() == 0) {
        ShowHint(QStringLiteral(LANG_KEY("LiveView.Please create a view group!")));
        return;
    }
    if (XMLViewInfo::ViewNameExists(name)) {
        ShowHint(QStringLiteral(LANG_KEY("LiveView.View name existed.")));
        return;
    }
    // Reached only when all checks passed, so a refused attempt leaves both members untouched.
    m_strViewName = name;
    // The item data is the id as an int, turned back into text: key "7" became 7 and returns as
    // "7".
    m_strGroupId = QString::number(cmbGroup->currentData().toInt());
    accept();
}

void CSaveViewDialog::btnCancel_click()
{
    reject();
}
