#pragma once

#include "quadrixtypes.h"

#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

class CQuadrixButton;
class QLabel;
class QRubberBand;
class QSlider;
class QTreeWidgetItem;

// One video window of the grid: a title bar with the window's tool buttons, the drawing widget
// the renderer paints into (letterboxed by the window's scale), and, below it, the instant-replay
// controls (live) or the progress slider (playback). It turns mouse input on the drawing widget
// into the gestures of its function mode.
class CQuadrixCell : public QWidget
{
    Q_OBJECT

public:
    // What ExchangeDisplay moves from one window to another.
    struct Display
    {
        QString title;
        bool alarmTitle = false;
        QString message;
        int tour = 0;
        // Pictures keep their own aspect unless the page picks another scale.
        WndScase scale = SCASE_ORIGINAL;
        int volume = 0;
        int speed = 1024;
        bool speedShown = false;
        int progress = 0;
        bool replayOpen = false;
        int replayPos = 0;
        long replayLength = 0;
        QMap<int, bool> disabled; // button -> disabled
    };

    CQuadrixCell(int index, _WND_TYPE type, QWidget* parent);

    int Index() const { return m_index; }
    QWidget* Drawing() const { return m_drawing; }

    void SetActive(bool active);
    bool IsActive() const { return m_active; }

    void SetTitle(const QString& title, bool alarm = false);
    QString Title() const { return m_display.title; }
    bool IsAlarmTitle() const { return m_display.alarmTitle; }
    void SetMessage(const QString& text);
    QString Message() const { return m_display.message; }
    void SetTour(int count);
    int Tour() const { return m_display.tour; }
    // Nothing shown in it: no title and no tour mark. An empty window shows no title-bar controls.
    bool IsEmpty() const;
    void EnableRefresh(bool enable);

    CQuadrixButton* Button(Btn_type_EX type) const;
    // 0 off, 1 on, -1 disabled.
    void SetButtonState(Btn_type_EX type, int state);
    void SetButtonCheck(Btn_type_EX type, bool checked);
    bool ButtonCheck(Btn_type_EX type) const;
    void SetButtonsEnabled(bool playing, bool second);

    void SetScale(WndScase scale);
    WndScase Scale() const { return m_display.scale; }
    void SetVolume(int value);
    int Volume() const { return m_display.volume; }
    void SetSpeed(int speed);
    QString SpeedText() const;
    void SetProgress(int value);
    int Progress() const { return m_display.progress; }
    void SetProgressShown(bool shown);

    void OpenReplay();
    void CloseReplay();
    bool ReplayOpen() const { return m_display.replayOpen; }
    void SetReplayPos(int pos, long time); // per mille of the span; the picture time (s)
    QSlider* ReplaySlider() const { return m_replaySlider; }
    QSlider* ProgressSlider() const { return m_progressSlider; }
    QSlider* VolumeSlider() const { return m_volumeSlider; }
    CQuadrixButton* ReplayPauseButton() const { return m_replayPause; }
    CQuadrixButton* ReplayCloseButton() const { return m_replayClose; }

    void SetFunction(int mode);
    int Function() const { return m_function; }
    void SetMouseMsg(bool on);
    bool MouseMsg() const { return m_mouseMsg; }

    // Back to the idle look: no title, message, checks, sliders or speed.
    void Reset();
    Display TakeDisplay() const { return m_display; }
    void ApplyDisplay(const Display& display);

    // The size of the drawing area.
    QSize DrawingSize() const;

signals:
    void sig_pressed(int w);
    void sig_rightClicked(int w);
    void sig_doubleClicked(int w);
    void sig_buttonClicked(int w, Btn_type_EX button);
    void sig_ptz(int w, int command, int type);
    void sig_rectangle(int w, QPoint start, QPoint end);
    void sig_region(int w, QPoint start, QPoint end);
    // A window drag ended over `global`; the grid finds the window there.
    void sig_windowDropped(int w, QPoint global);
    void sig_treeItemDropped(QTreeWidgetItem* item, int w);
    void sig_mouseMsg(int type, int downUp, QPoint point);
    void sig_voice(int w, int value);
    void sig_replayPause(int w, bool pause);
    void sig_replayClose(int w);
    void sig_replaySeek(int w, int pos);
    void sig_progressMoved(int w, int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void OnVideoResize(int width, int height);

private:
    void BuildTitleBar();
    void BuildBottomBar();
    void AddButton(Btn_type_EX type, const QString& picture, const QString& key);
    void ApplyButtonEnabled();
    void PlaceDrawing();
    // Below a width the title bar drops its least needed controls (volume first, the close
    // button last), so the rest never overlap or run off the cell.
    void FitTitleBar();
    void ShowTitle();
    void ShowSpeed();
    void EndGesture();
    int Sector(const QPoint& pos) const;
    static QTreeWidgetItem* DroppedItem(const QDropEvent* event);

    const int m_index;
    const _WND_TYPE m_type;
    QWidget* m_videoArea = nullptr;
    QWidget* m_drawing = nullptr;
    QWidget* m_titleBar = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_tourLabel = nullptr;
    QLabel* m_speedLabel = nullptr;
    QSlider* m_volumeSlider = nullptr;
    QWidget* m_replayBar = nullptr;
    CQuadrixButton* m_replayPause = nullptr;
    CQuadrixButton* m_replayClose = nullptr;
    QSlider* m_replaySlider = nullptr;
    QSlider* m_progressSlider = nullptr;
    QRubberBand* m_band = nullptr;
    QMap<int, CQuadrixButton*> m_buttons;
    QMap<int, bool> m_checks; // button -> checked

    Display m_display;
    bool m_active = false;
    bool m_playing = true;
    bool m_second = true;
    bool m_progressShown = false;
    bool m_settingVolume = false;
    int m_function = FUNCTION_CLEARED;
    bool m_mouseMsg = false;
    QSize m_pictureSize;

    // A left-button gesture on the drawing widget.
    bool m_pressing = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    int m_ptzCommand = 0;
};
