#include "mainwindow/fathertabwidget.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"

#include <QLabel>
#include <QVBoxLayout>

FatherTabWidget::FatherTabWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FatherTabWidget"));
    CAppContext::GetInstance()->LoadTreeAndTabImages();
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(CInitLanguage::GetInstance()->Translate(
                                 QStringLiteral("Main.The main window is not part of this build yet.")),
                             this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

FatherTabWidget::~FatherTabWidget() = default;

void FatherTabWidget::RestoreLastSession()
{
}
