/*
 * Builds a modal message box that sizes itself to its text and reports which button closed it. The
 * constructor lays everything out at a base size, and FitText() grows the box from those same
 * figures when the text is set and again when the box is shown. The caption depends on both the
 * kind and the Cancel button, so a change to either one recomputes it. The static helpers build a
 * box on the stack, run it and translate its result. One process-wide flag makes exec() answer 0
 * without showing anything.
 */
#include "widgets/information.h"

#include "core/initlanguage.h"
#include "core/logmanager.h"
#include "widgets/skinstyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {
// Shared by all boxes of the process; atomic, so it can be set on one thread while another reads
// it.
std::atomic<bool> g_nobodyAnswers{false};
}

CInformation::CInformation(QWidget* parent) : CTitleDialog(parent, true)
{
    QWidget* central = AddContentForm(QStringLiteral("CInformasionClass"), QSize(311, 131),
                                      QStringLiteral("verticalLayout"));
    central->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // The text sits in a frameless scroll area: a text taller than the box may grow scrolls.
    m_pTextArea = new QScrollArea(central);
    m_pTextArea->setObjectName(QStringLiteral("labtextArea"));
    m_pTextArea->setFrameShape(QFrame::NoFrame);
    m_pTextArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pTextArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The label keeps the size FitText() gives it; a resizable area would resize it to the
    // viewport.
    m_pTextArea->setWidgetResizable(false);
    m_pTextArea->setStyleSheet(QStringLiteral("QScrollArea#labtextArea { background: transparent; border: none; }"
                                              "QWidget#qt_scrollarea_viewport { background: transparent; }"));
    m_pTextArea->viewport()->setAutoFillBackground(false);
    m_pTextArea->setGeometry(60, 20, 231, 81);
    // Created without a parent: setWidget() below hands its ownership to the scroll area.
    m_pText = new QLabel;
    m_pText->setObjectName(QStringLiteral("labtext"));
    m_pText->setGeometry(0, 0, 231, 81);
    m_pText->setMinimumSize(0, 0);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pText->setOpenExternalLinks(false);
    // Plain text shows markup characters in a message as they are, and keeps the display in line
    // with FitText(), which measures the raw string.
    m_pText->setTextFormat(Qt::PlainText);
    m_pTextArea->setWidget(m_pText);
    m_pText->setAutoFillBackground(false); // after setWidget, which turns it on

    m_pPicture = new QLabel(central);
    m_pPicture->setObjectName(QStringLiteral("labpix"));
    m_pPicture->setGeometry(20, 40, 34, 30);
    m_pPicture->setFixedSize(34, 30);

    auto* buttonRow = new QWidget(central);
    buttonRow->setObjectName(QStringLiteral("layoutWidget"));
    buttonRow->setGeometry(0, 100, 311, 25);
    m_pButtonRow = buttonRow;
    m_pForm = central->parentWidget();
    auto* buttons = new QHBoxLayout(buttonRow);
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pOk = new QPushButton(buttonRow);
    m_pOk->setObjectName(QStringLiteral("btnOk"));
    m_pOk->setFixedSize(75, 23);
    buttons->addWidget(m_pOk);
    m_pDiscard = new QPushButton(buttonRow);
    m_pDiscard->setObjectName(QStringLiteral("btnDiscard"));
    m_pDiscard->setFixedSize(75, 23);
    buttons->addWidget(m_pDiscard);
    m_pCancel = new QPushButton(buttonRow);
    m_pCancel->setObjectName(QStringLiteral("btnCancel"));
    m_pCancel->setFixedSize(75, 23);
    buttons->addWidget(m_pCancel);

    m_pText->setWordWrap(true);
    m_pPicture->setAlignment(Qt::AlignCenter);
    // Needs the picture and the Cancel button to exist already, because SetKind() sets the pixmap
    // and UpdateCaption() asks whether Cancel is hidden.
    SetKind(KindWarning);
    m_pOk->setText(Translate("MyCtrl.OK"));
    m_pCancel->setText(Translate("MyCtrl.Cancel"));
    m_pCancel->hide();
    m_pDiscard->setText(Translate("MyCtrl.Discard"));
    m_pDiscard->hide();
    m_pOk->setDefault(true);

    connect(m_pOk, &QPushButton::clicked, this, &CInformation::btnOk_click);
    connect(m_pCancel, &QPushButton::clicked, this, &CInformation::btnCancel_click);
    connect(m_pDiscard, &QPushButton::clicked, this, &CInformation::btnDiscard_click);
    resize(325, 169);
}

void CInformation::SetText(const QString& text)
{
    m_pText->setText(text);
    FitText();
}

void CInformation::showEvent(QShowEvent* event)
{
    // The skin's sheet may change the text's font: measure again with the font it shows.
    FitText();
    CTitleDialog::showEvent(event);
}

// Measures the text in the normal column, switches to the wide one if needed, then moves and
// resizes each part by the growth over the base size (dw, dh). The sizes are computed from
// constants and not from the current geometry, so repeated calls don't add up and a shorter text
// shrinks the box again.
void CInformation::FitText()
{
    // Applies the style sheet's font first; otherwise the metrics below could belong to another
    // font.
    m_pText->ensurePolished();
    const QFontMetrics fm(m_pText->font());
    const QString text = m_pText->text();
    // Size of the text wrapped at the given width. The height of 100000 is only room to wrap into,
    // and the returned width exceeds the given one when a single word can't be broken.
    const auto need = [&fm, &text](int width) {
        return fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::AlignLeft, text).size();
    };
    int width = kTextWidth;
    QSize size = need(width);
    // A list entry ("  " before it) or a line naming a path that the column would wrap: the
    // wrap would fall inside the entry or the path (after a "/").
    static const QRegularExpression path(QStringLiteral("[/\\\\]"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    const bool wrapsWhole = std::any_of(lines.cbegin(), lines.cend(), [&fm](const QString& line) {
        return (line.startsWith(QLatin1String("  ")) || line.contains(path)) && fm.horizontalAdvance(line) > kTextWidth;
    });
    // A word that does not fit the column (a path), such a line or many lines: the wide column.
    if (size.width() > width || size.height() > 2 * kTextHeight || wrapsWhole) {
        width = kWideTextWidth;
        size = need(width);
    }
    // The wide column is an upper limit, not a fixed size: a text measured 300 wide gets 302, so
    // dw is 71 and the box becomes 396 wide. The result stays within 231 to 560.
    width = qMax(kTextWidth, qMin(width, size.width() + 2));
    // Beyond a screen's share the box stops growing, so its buttons stay on the screen, and the
    // text scrolls: the label keeps the whole text beside the scroll bar.
    int labelWidth = width;
    int labelHeight = size.height() + 4;
    if (labelHeight > kMaxTextHeight) {
        // The scroll bar takes its width from the text, and the narrower column may wrap into more
        // lines, so the height has to be measured again.
        labelWidth = width - m_pTextArea->verticalScrollBar()->sizeHint().width();
        labelHeight = need(labelWidth).height() + 4;
    }
    // The visible height stays within 81 to 440. A label height of 204 gives dh = 123 and a box
    // 292 high; one of 600 stops at 440 and scrolls.
    const int height = qBound(kTextHeight, labelHeight, kMaxTextHeight);
    const int dw = width - kTextWidth;
    const int dh = height - kTextHeight;
    m_pTextArea->setGeometry(60, 20, width, height);
    // The label is at least as high as the area, so its vertical centring still works for a short
    // text.
    m_pText->resize(labelWidth, qMax(height, labelHeight));
    m_pTextArea->verticalScrollBar()->setValue(0);
    // Half the growth keeps the picture level with the middle of the text, while the button row
    // below moves by all of it.
    m_pPicture->move(20, 40 + dh / 2);
    m_pButtonRow->setGeometry(0, 100 + dh, 311 + dw, 25);
    m_pForm->setMinimumSize(311 + dw, 131 + dh);
    resize(325 + dw, 169 + dh);
}

QString CInformation::IconPath(MessageKind kind)
{
    switch (kind) {
    case KindInformation:
    case KindSuccess: return SkinPath(QStringLiteral("/TabImages/Information.png"));
    case KindQuestion: return SkinPath(QStringLiteral("/Common/Question_tip.png"));
    case KindWarning:
    case KindError: break;
    }
    // Warnings and errors end up here, as would a value outside the enum.
    return SkinPath(QStringLiteral("/Common/Warning_tip.png"));
}

void CInformation::SetKind(MessageKind kind)
{
    m_kind = kind;
    m_pPicture->setPixmap(QPixmap(IconPath(kind)));
    UpdateCaption();
}

QString CInformation::CaptionKey(MessageKind kind, bool question)
{
    switch (kind) {
    case KindWarning: return QStringLiteral(LANG_KEY("MyCtrl.Warning"));
    case KindError: return QStringLiteral(LANG_KEY("MyCtrl.Error"));
    case KindQuestion: return QStringLiteral(LANG_KEY("MyCtrl.Question"));
    case KindInformation:
    case KindSuccess: break;
    }
    // Information and success become a question once the box offers Cancel; the other kinds have
    // returned above whatever the buttons are.
    return question ? QStringLiteral(LANG_KEY("MyCtrl.Question")) : QStringLiteral(LANG_KEY("MyCtrl.Informasion"));
}

void CInformation::UpdateCaption()
{
    // isHidden() tells whether the button itself was hidden, so the answer is right before the box
    // is on the screen, when isVisible() would still be false.
    SetTitle(Translate(CaptionKey(m_kind, !m_pCancel->isHidden())));
}

void CInformation::ShowCancelButton()
{
    m_pCancel->show();
    UpdateCaption();
}

void CInformation::btnOk_click()
{
    accept();
}

void CInformation::btnCancel_click()
{
    reject();
}

void CInformation::ShowDiscardButton()
{
    m_pDiscard->show();
}

void CInformation::btnDiscard_click()
{
    done(ChoiceDiscard);
}

void CInformation::SetNobodyAnswers(bool nobodyAnswers)
{
    g_nobodyAnswers = nobodyAnswers;
}

bool CInformation::NobodyAnswers()
{
    return g_nobodyAnswers;
}

// Callers get the same 0 as from a cancelled box, so Ask() returns false and AskSaveDiscard()
// returns ChoiceStay when the flag is set.
int CInformation::exec()
{
    if (!g_nobodyAnswers)
        return CTitleDialog::exec();
    const QString text = QStringLiteral("not shown, nobody would answer: %1").arg(m_pText->text());
    std::fprintf(stderr, "%s\n", qPrintable(text));
    CLogManager::GetInstance()->Log(6, __FILE__, __LINE__, text);
    // Keeps result() in agreement with the value returned, since no dialog ran to set it.
    setResult(0);
    return 0;
}

bool CInformation::Ask(const QString& text, MessageKind kind)
{
    CInformation box;
    box.SetText(text);
    box.SetKind(kind);
    box.ShowCancelButton();
    return box.exec() == 1;
}

void CInformation::Tell(const QString& text, MessageKind kind)
{
    CInformation box;
    box.SetText(text);
    box.SetKind(kind);
    box.exec();
}

int CInformation::AskSaveDiscard(const QString& text)
{
    CInformation box;
    box.SetText(text);
    box.SetKind(KindQuestion);
    // The OK button serves as Save: its accept() gives 1, which equals ChoiceSave.
    box.m_pOk->setText(Translate("MyCtrl.Save"));
    box.ShowDiscardButton();
    box.ShowCancelButton();
    const int result = box.exec();
    // A result other than Save or Discard means that the edits stay as they are.
    return result == ChoiceSave || result == ChoiceDiscard ? result : ChoiceStay;
}
