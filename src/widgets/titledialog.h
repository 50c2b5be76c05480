#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>

class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

// Every dialog of the program: a frameless, movable tool window with its own title bar (title
// and close button) above a content frame, styled by the skin's "dialogsheet.qss". Subclasses
// put their content into ContentLayout(). Dragging: a left press in the top 50 pixels.
class CTitleDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CTitleDialog(QWidget* parent = nullptr, bool translucent = true);
    ~CTitleDialog() override;

    void SetTitle(const QString& text);
    void SetTitleLeft();
    void SetCloseButtonVisible(bool visible);
    QVBoxLayout* ContentLayout() const { return m_pContentLayout; }
    QString Title() const;
    // Builds the usual content form: a plain dialog named formName (size as designed) with a
    // layout (spacing 0, margins 0) holding a "centralWidget", put into the content layout.
    // Returns the central widget, on which the subclass places its controls.
    QWidget* AddContentForm(const QString& formName, const QSize& size, const QString& layoutName,
                            bool horizontal = false);

    // Height of the band (from the top) in which a left press starts dragging.
    static constexpr int kDragBand = 50;
    // Where a window of the given place goes to lie within the area: moved only as far as needed;
    // one larger than the area keeps its top left corner in it.
    static QPoint PlaceInside(const QRect& window, const QRect& area);
    // Where a window of that size stands in the middle of the area (one larger than the area keeps
    // its top left corner in it).
    static QPoint CentreIn(const QSize& window, const QRect& area);

public slots:
    virtual void slot_Closewindow();
    void slot_Close();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Opens on its owner's window (a dialog without a parent: the main window; else the screen)
    // even when asked for a place beyond its edge.
    void showEvent(QShowEvent* event) override;

private:
    bool m_bDrag = false;
    QPoint m_pressWindowPos;
    QPoint m_pressGlobalPos;
    QFrame* m_pTitleBar = nullptr;
    QLabel* m_pTitle = nullptr;
    QToolButton* m_pClose = nullptr;
    QVBoxLayout* m_pOuterLayout = nullptr;
    QVBoxLayout* m_pContentLayout = nullptr;
};
