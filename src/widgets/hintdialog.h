#pragma once

#include "widgets/hinttimeline.h"
#include "widgets/titledialog.h"

#include <QPointer>

#include <functional>

class QFontMetrics;
class QTimer;
class QVBoxLayout;
class QFrame;

// Transient corner notice: as large as its rows, slides up into the bottom-right corner (raised
// above the controls of a window lying there), stays five seconds, fades out in one and deletes
// itself (also when closed early by its buttons). Notices shown at the
// same time stack upwards without covering each other, the oldest in the corner; when one ends,
// those above it move down. A stack that would reach above the screen ends its oldest notices. Rows: HintKind 0
// text only, 1 text with a button that opens the folder the text names, 2 text with a
// "No longer remind" button that emits sig_hintbutton_click() and closes the notice.
class CHintDialog : public CTitleDialog
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;

    explicit CHintDialog(QWidget* parent = nullptr);
    ~CHintDialog() override;

    void AddHint(const QString& text, int kind);
    // The notice appears in that corner of this widget (a part of a page that it may cover, away
    // from the page's buttons) instead of sliding into the screen's corner.
    void SetCorner(QWidget* within, Qt::Corner corner = Qt::BottomRightCorner)
    {
        m_within = within;
        m_corner = corner;
    }
    void ShowHint();

    // Test seams: the clock the timeline reads (milliseconds) and the desktop call that
    // shows a folder.
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    void SetFolderOpener(std::function<void(const QString&)> opener) { m_openFolder = std::move(opener); }
    // Applies the timeline at the clock's time: position, opacity, and the end.
    void Tick();

    QString FolderPath() const { return m_folderPath; }
    const CHintTimeline& Timeline() const { return m_timeline; }
    // Where the slide starts and ends, for the notice's current place in the stack.
    QRect SlideStart() const;
    QRect SlideEnd() const;
    // Gap between stacked notices.
    static constexpr int kStackGap = 4;
    // Gap kept above the controls a notice rises over.
    static constexpr int kControlGap = 4;

    // Where a notice asked for at place stands clear of the controls (screen rectangles): raised
    // in its column just above those it would cover, as far as the area's top; where no place in
    // the column is clear, it stays where it was asked for.
    static QRect ClearOf(const QRect& place, const QList<QRect>& controls, const QRect& area);
    // What a notice keeps clear of: the shown, enabled widgets the operator works with (buttons,
    // sliders, fields, tabs, texts and pictures of labels); the program adds its own drawn ones.
    using ControlTest = std::function<bool(const QWidget*)>;
    static bool IsStandardControl(const QWidget* widget);
    static void SetControlTest(ControlTest test);

    // The folder a path names: the text before its last separator ("/" when the last "/"
    // stands after the last backslash, else the backslash); the whole text without either.
    static QString FolderOfPath(const QString& text);
    // A row's text in lines no wider than width: broken at spaces, a word wider than a line (a
    // path) after its separators, and a part still too wide where it must.
    static QString WrapText(const QFontMetrics& metrics, const QString& text, int width);
    // The widest line of a row's text: a long notice grows downwards, never past the screen's side.
    static constexpr int kMaxTextWidth = 480;

signals:
    void sig_hintbutton_click();

private slots:
    void myClose();
    void filebutton_click();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    qint64 Now() const;
    // The controls of the program's other shown windows, on the screen.
    QList<QRect> ControlsBelow() const;
    // How far above the corner this notice stands: the heights of the notices shown before it.
    int StackOffset() const;
    // Ends the oldest notices of the corner's stack while the stack is taller than height.
    void DropOldestBeyond(int height);

    QTimer* m_pTick = nullptr;
    QFrame* m_pFrame = nullptr;
    QVBoxLayout* m_pRows = nullptr;
    QString m_folderPath;
    CHintTimeline m_timeline;
    Clock m_clock;
    std::function<void(const QString&)> m_openFolder;
    QRect m_slideFrom;
    QRect m_slideTo;
    QPointer<QWidget> m_within;
    Qt::Corner m_corner = Qt::BottomRightCorner;
};
