/*
 * Shows a page's title above a fixed notice, and can register itself as the creator the GUI centre
 * uses for pages.
 */
#include "pages/stubs/stubpage.h"

#include "core/initlanguage.h"
#include "mainwindow/guicenter.h"
#include "mainwindow/pagetitles.h"

#include <QLabel>
#include <QVBoxLayout>

CStubPage::CStubPage(int type, int screen, QWidget* parent)
    : QWidget(parent), m_type(type), m_screen(screen)
{
    // Type 5 gives "StubPage5"; the screen is left out, so pages of one type share the name.
    setObjectName(QStringLiteral("StubPage%1").arg(type));
    CInitLanguage* lang = CInitLanguage::GetInstance();
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(CPageTitles::Title(type, screen), this);
    title->setObjectName(QStringLiteral("labStubTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(lang->Translate(QStringLiteral("Main.This page comes in a later version of the program.")), this);
    text->setObjectName(QStringLiteral("labStubText"));
    text->setAlignment(Qt::AlignCenter);
    // This stretch and the one after the labels share the spare height, which keeps the text in
    // the middle.
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addStretch();
}

void CStubPage::InstallAll()
{
    // The page is made without a parent, so whoever asked for it has to take ownership.
    CGuiCenter::SetCreator([](int type, int screen) -> QWidget* { return new CStubPage(type, screen); });
}
