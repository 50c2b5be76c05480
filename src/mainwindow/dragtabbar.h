#pragma once

#include <QTabBar>
#include <QTabWidget>

#include <memory>

class QLabel;

// Tab bar of a tab window: a tab released above or below the bar is handed to the owner window
// (DragOut), with a floating picture of the page following the pointer meanwhile; each shown
// tab is 100 pixels wide; close buttons sit 5 pixels below the top; in the light skin a tab
// titled with a page title shows that page's picture instead of text (the title moves into
// the tab's data). The two owners' bars differ only in the hooks below.
class CDragTabBar : public QTabBar
{
    Q_OBJECT
public:
    ~CDragTabBar() override;

    // How many tabs the owner can show at its width; sets the preferred width. Returns it.
    int SetVisibleTabCount(int count);
    int VisibleTabCount() const { return m_nVisible; }
    QSize sizeHint() const override;

    // The tab shape of the skin's tab windows: slanted tabs in the dark skin; plain ones in the
    // light skin, whose style sheet draws plain tabs only (a slanted one kept a dark outline).
    static QTabWidget::TabShape SkinTabShape();

    // True for the home tab (by text, or in the light skin by data).
    bool IsHomeTab(int index) const;
    // A tab's title: its data when that holds text, else its text.
    QString TabTitle(int index) const;
    QWidget* PreviewWindow() const { return m_pPreview.get(); }
    bool PressedInside() const { return m_bPressedInside; }

protected:
    CDragTabBar(QWidget* parent, const QString& previewStyle);
    // The release at global point leaves tab index for another window.
    virtual void DragOut(int index, QPoint global) = 0;
    // A release left the bar without tabs.
    virtual void BarEmptied() = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A title with an ampersand ("Tour & Task") keeps the title as the tab's data and shows the
    // ampersand itself rather than a mnemonic.
    void tabInserted(int index) override;

private:
    void ShowPreview(QPoint global);
    void ConvertToPicture(int index);

    bool m_bPressedInside = false;
    std::unique_ptr<QWidget> m_pPreview;
    QLabel* m_pPreviewLabel = nullptr;
    int m_nVisible = 0;
};
