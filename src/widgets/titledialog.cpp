/*
 * Builds a frameless dialog from a title bar above a content frame, and does by hand what a window
 * frame would do. Press, move and release share the drag flag and the two press positions. A
 * content form is itself a dialog nested in the frame, and passes its dismissal on to the outer
 * one. On showing, the dialog finds its owner's window, cuts that to the screen and moves itself
 * inside the result.
 */
#include "widgets/titledialog.h"

#include "widgets/skinstyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The content form is a dialog of its own only for its name and looks: Esc and every other
// dismissal of it go to the framed dialog around it, so the body never vanishes from the frame.
class ContentForm : public QDialog
{
public:
    // No parent is passed; adding the form to the content layout gives it one, which turns it from
    // a window into an embedded child.
    explicit ContentForm(CTitleDialog* owner) : m_owner(owner) {}
    void reject() override
    {
        if (m_owner)
            m_owner->reject();
    }

private:
    // Reads as null once the owner is gone, which reject() checks before forwarding.
    QPointer<CTitleDialog> m_owner;
};

// The window a dialog opens on: its parent's, or for one without a parent the program's main
// window, the largest plain top-level window shown.
const QWidget* Owner(const QWidget* dialog)
{
    // The parent may be a control deep inside a window, so its top-level window is taken.
    if (dialog->parentWidget())
        return dialog->parentWidget()->window();
    const QWidget* largest = nullptr;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        // The type test drops tool windows, popups and tool tips; the cast drops dialogs that have
        // the plain window type.
        if (w == dialog || !w->isVisible() || w->windowType() != Qt::Window || qobject_cast<const QDialog*>(w))
            continue;
        if (!largest || w->width() * w->height() > largest->width() * largest->height())
            largest = w;
    }
    return largest;
}

} // namespace

CTitleDialog::CTitleDialog(QWidget* parent, bool translucent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CTitleDialog"));
    setStyleSheet(ReadSkinStyle(QStringLiteral("dialogsheet.qss")));
    // Qt::Tool gives these dialogs a window type other than Qt::Window, so Owner() never picks one
    // as the main window.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::Tool);

    m_pTitleBar = new QFrame(this);
    m_pTitle = new QLabel(m_pTitleBar);
    m_pClose = new QToolButton(m_pTitleBar);

    m_pOuterLayout = new QVBoxLayout(this);
    m_pOuterLayout->setContentsMargins(0, 0, 0, 0);
    m_pOuterLayout->setSpacing(0);
    m_pOuterLayout->setAlignment(Qt::AlignTop);
    m_pOuterLayout->addWidget(m_pTitleBar);

    auto* background = new QFrame(this);
    background->setObjectName(QStringLiteral("background"));
    m_pOuterLayout->addWidget(background);
    m_pContentLayout = new QVBoxLayout(background);
    m_pContentLayout->setContentsMargins(0, 0, 0, 0);
    m_pContentLayout->setSpacing(0);

    auto* barLayout = new QHBoxLayout(m_pTitleBar);
    barLayout->setSpacing(0);
    barLayout->setContentsMargins(10, 4, 4, 15);
    m_pTitle->setAlignment(Qt::AlignCenter);
    m_pTitleBar->setFixedHeight(27);
    m_pClose->setFixedSize(18, 18);
    // Without focus, neither Tab nor a click on the button takes the keyboard from the content.
    m_pClose->setFocusPolicy(Qt::NoFocus);
    m_pTitleBar->setObjectName(QStringLiteral("titlebar"));
    m_pClose->setObjectName(QStringLiteral("close"));
    barLayout->addWidget(m_pTitle);
    m_pTitle->setObjectName(QStringLiteral("labtitle"));
    m_pTitle->setMinimumHeight(23);
    barLayout->addWidget(m_pClose);

    // slot_Closewindow is virtual, so a subclass's override runs on this click; slot_Close closes
    // without going through it.
    connect(m_pClose, &QToolButton::clicked, this, &CTitleDialog::slot_Closewindow);
    if (translucent)
        setAttribute(Qt::WA_TranslucentBackground);
}

CTitleDialog::~CTitleDialog() = default;

QWidget* CTitleDialog::AddContentForm(const QString& formName, const QSize& size, const QString& layoutName,
                                      bool horizontal)
{
    auto* form = new ContentForm(this);
    form->setObjectName(formName);
    form->resize(size);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The casts give both branches one type, which the conditional operator needs.
    QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(form))
                                    : static_cast<QBoxLayout*>(new QVBoxLayout(form));
    layout->setObjectName(layoutName);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* central = new QWidget(form);
    central->setObjectName(QStringLiteral("centralWidget"));
    layout->addWidget(central);
    // The layout makes the background frame the form's parent, so the form is destroyed with the
    // dialog.
    m_pContentLayout->addWidget(form);
    return central;
}

void CTitleDialog::SetTitle(const QString& text)
{
    m_pTitle->setText(text);
}

QString CTitleDialog::Title() const
{
    return m_pTitle->text();
}

void CTitleDialog::SetTitleLeft()
{
    // setAlignment replaces the whole alignment, so the vertical part has to be given again.
    m_pTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CTitleDialog::SetCloseButtonVisible(bool visible)
{
    m_pClose->setVisible(visible);
}

void CTitleDialog::slot_Closewindow()
{
    close();
}

void CTitleDialog::slot_Close()
{
    close();
}

void CTitleDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press at y 49 starts a drag, one at y 50 does not. Only presses that no child control has
    // consumed arrive here.
    if (event->position().y() < kDragBand)
        m_bDrag = true;
    m_pressWindowPos = pos();
    m_pressGlobalPos = event->globalPosition().toPoint();
}

void CTitleDialog::mouseMoveEvent(QMouseEvent* event)
{
    // Measured from the press, not from the last move, so no error adds up: a window at (100, 100)
    // pressed at (300, 110) stands at (120, 95) when the pointer is at (320, 105).
    if (m_bDrag)
        move(m_pressWindowPos + (event->globalPosition().toPoint() - m_pressGlobalPos));
}

void CTitleDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_bDrag = false;
    QWidget::mouseReleaseEvent(event);
}

void CTitleDialog::closeEvent(QCloseEvent* event)
{
    // Closing only hides; a running exec() returns its unchanged result (0).
    event->accept();
}

QPoint CTitleDialog::PlaceInside(const QRect& window, const QRect& area)
{
    // QRect::right() is the last column inside, hence the + 1. In an area 1920 wide from 0, a
    // window 400 wide at 1800 goes to 1520. For one 2000 wide the inner value is at most -80, and
    // the outer qMax brings it back to 0.
    const int x = qMax(area.left(), qMin(window.left(), area.right() + 1 - window.width()));
    const int y = qMax(area.top(), qMin(window.top(), area.bottom() + 1 - window.height()));
    return {x, y};
}

QPoint CTitleDialog::CentreIn(const QSize& window, const QRect& area)
{
    // A window 400 wide in an area 1920 wide from 0 starts at 760; a larger one gets a negative
    // offset, which PlaceInside corrects.
    const QRect centred(area.x() + (area.width() - window.width()) / 2,
                        area.y() + (area.height() - window.height()) / 2, window.width(), window.height());
    return PlaceInside(centred, area);
}

void CTitleDialog::showEvent(QShowEvent* event)
{
    // Not moved by its caller: placed by Qt, which allows for a window manager's frame.
    const bool placedByQt = !testAttribute(Qt::WA_Moved);
    // Qt's own placing happens in this call, so the geometry is read only after it.
    QDialog::showEvent(event);
    // Embedded in another widget, the position is relative to the parent and screen areas do not
    // apply.
    if (!isWindow())
        return;
    QRect area;
    const QWidget* owner = Owner(this);
    if (owner && owner->isVisible())
        area = owner->frameGeometry();
    // Only the part of the owner on this dialog's screen counts. An owner wholly on another screen
    // leaves an empty area, and the dialog then stays where it is.
    if (const QScreen* shown = screen())
        area = area.isEmpty() ? shown->availableGeometry() : area & shown->availableGeometry();
    if (area.isEmpty())
        return;
    // Before the main window (the first-run wizard, the password reset, the login's messages): in
    // the middle of the screen, this frameless dialog having no frame.
    if (placedByQt && !(owner && owner->isVisible())) {
        move(CentreIn(frameGeometry().size(), area));
        return;
    }
    const QRect place = frameGeometry();
    const QPoint inside = PlaceInside(place, area);
    // move() marks the dialog as explicitly placed (WA_Moved), so it is called only when the place
    // really changes.
    if (inside != place.topLeft())
        move(inside);
}
