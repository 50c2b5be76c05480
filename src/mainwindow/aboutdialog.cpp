/*
 * Builds the whole dialog in its constructor: an icon row on top, then a caption and value row for
 * each fact held by CAppContext. The values are copied into the labels at that moment, so a later
 * change of the context does not reach a dialog already built. The title and the icon's picture
 * are set last.
 */
#include "mainwindow/aboutdialog.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "widgets/skinstyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

CAboutDialog::CAboutDialog(QWidget* parent) : CTitleDialog(parent, true)
{
    QWidget* central = AddContentForm(QStringLiteral("CAboutDialogClass"), QSize(271, 254),
                                      QStringLiteral("verticalLayout"));
    auto* rows = new QVBoxLayout(central);
    rows->setObjectName(QStringLiteral("verticalLayout_2"));
    rows->setSpacing(0);

    auto* iconRow = new QHBoxLayout();
    iconRow->setObjectName(QStringLiteral("horizontalLayout_7"));
    iconRow->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* icon = new QLabel(central);
    icon->setObjectName(QStringLiteral("labIcon"));
    icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    icon->setMinimumSize(96, 96);
    icon->setMaximumSize(96, 96);
    iconRow->addWidget(icon);
    iconRow->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    rows->addLayout(iconRow);

    const CAppContext* ctx = CAppContext::GetInstance();
    struct Row
    {
        // Stem of the row's object names: "Name" gives NameWnd, labName and labName_d.
        const char* name;
        const char* key;
        QString value;
    };
    const Row facts[] = {
        {"Name", LANG_KEY("Main.User Name:"), ctx->strName},
        {"Version", LANG_KEY("Main.Version:"), ctx->strVersion},
        {"RealseData", LANG_KEY("Main.Realse Data:"), ctx->strRealseData},
        {"Email", LANG_KEY("Main.Email:"), ctx->strEmail},
        {"Home", LANG_KEY("Main.Home Page:"), ctx->strHome},
        {"Contact", LANG_KEY("Main.Contact No:"), ctx->strContact},
    };
    // Hidden rows count too, so the object names do not depend on which facts are filled. The rows
    // get horizontalLayout, then horizontalLayout_2 up to _6; the icon row above holds _7. The
    // first three rows take their minimum height from the caption, the others from the value.
    int n = 0;
    for (const Row& fact : facts) {
        const QString name = QLatin1String(fact.name);
        auto* rowWidget = new QWidget(central);
        rowWidget->setObjectName(name + QStringLiteral("Wnd"));
        auto* rowLayout = new QHBoxLayout(rowWidget);
        rowLayout->setObjectName(n == 0 ? QStringLiteral("horizontalLayout")
                                        : QStringLiteral("horizontalLayout_%1").arg(n + 1));
        rowLayout->setSpacing(10);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* caption = new QLabel(rowWidget);
        caption->setObjectName(QStringLiteral("lab") + name);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setText(Translate(QString::fromLatin1(fact.key)));
        auto* value = new QLabel(rowWidget);
        value->setObjectName(QStringLiteral("lab") + name + QStringLiteral("_d"));
        // Plain text keeps Qt from reading markup into a value that happens to contain tags.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setText(fact.value);
        (n < 3 ? caption : value)->setMinimumHeight(23);
        rowLayout->addWidget(caption);
        rowLayout->addWidget(value);
        rows->addWidget(rowWidget);
        // The row is hidden rather than left out, so its widgets still exist under their names.
        if (fact.value.isEmpty())
            rowWidget->hide();
        ++n;
    }

    SetTitle(Translate("Main.About"));
    const QPixmap picture(SkinPath(QStringLiteral("/TabImages/icon.ico")));
    // Without a readable picture the label stays blank but keeps its fixed 96 by 96 place.
    if (!picture.isNull())
        icon->setPixmap(picture.scaled(96, 96, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}
