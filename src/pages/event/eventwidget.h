#pragma once

#include "pages/event/eventenv.h"
#include "pages/event/eventlistmodel.h"

#include <QList>
#include <QPersistentModelIndex>
#include <QWidget>

struct DEVICE_INFO;
class CCheckBoxHeaderView;
class CGuiBacklog;
class CRowBoxButton;
class CTurePageWidget;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;

// The alarm event list page: every alarm the main window lists is added as a row at the top;
// the operator marks alarms handled (one by one or the ticked ones), may hold new rows back while
// reading, and sees the total, handled and unhandled counts that the badge shows. The list lives
// in memory and is capped: past kMaxRows the oldest handled rows (else the oldest rows) go.
//
// A storm costs the GUI thread a bounded amount per alarm: alarms that come faster than
// kBurstRows in kBurstWindowMs are gathered and added together every kFlushMs, at most
// kRowsPerFlush at a time. While a storm goes on past its first window every alarm is gathered and
// the list takes them every kStormFlushMs (as many rows a time as the shorter flushes would take):
// each addition repaints the list, a few milliseconds of the GUI thread. Of the gathered and the
// held-back alarms only the newest cap's worth are kept (the others would go at once past the
// cap; they stay in the alarm log). Only the rows
// in view and kButtonRowsAround either side carry their "btndone" button widget; a row gets it as
// it comes near the view (thousands of cell widgets made every insert move them all). A button
// costs the GUI thread about a millisecond, so after a burst or a scroll the buttons are placed a
// few at a time, the rows in view first, within the GUI backlog's budget per pass of the event
// loop: the operator's clicks and the paints are answered between the passes.
//
// The rows live in a model that finds a row by its key: ticking, handling, deleting and adding
// at 10,000 rows touch only the rows concerned.
class CEventWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDefaultMaxRows = 10000;
    static constexpr int kBurstRows = 20;
    static constexpr int kBurstWindowMs = 200;
    static constexpr int kFlushMs = 50;
    static constexpr int kRowsPerFlush = 200;
    static constexpr int kStormFlushMs = 200;
    static constexpr int kButtonRowsAround = 50;
    // In a burst the row buttons are placed this long after the last flush.
    static constexpr int kPlaceAfterMs = 300;
    static constexpr int kColCheck = CEventListModel::kColCheck;
    static constexpr int kColTime = CEventListModel::kColTime;
    static constexpr int kColType = CEventListModel::kColType;
    static constexpr int kColDevice = CEventListModel::kColDevice;
    static constexpr int kColChannel = CEventListModel::kColChannel;
    static constexpr int kColHandler = CEventListModel::kColHandler;
    static constexpr int kColHandledAt = CEventListModel::kColHandledAt;
    static constexpr int kColRemark = CEventListModel::kColRemark;
    static constexpr int kColStatus = CEventListModel::kColStatus;
    static constexpr int kColumnCount = CEventListModel::kColumnCount;

    explicit CEventWidget(QWidget* parent = nullptr, CEventEnv env = {});
    ~CEventWidget() override;

    QTableView* Table() const { return tableEvent; }
    CEventListModel* Model() const { return m_model; }
    // What a cell shows: its row number in column 0, else its text.
    QString ShownText(int row, int column) const;
    void SetMaxRows(int rows) { m_maxRows = qMax(1, rows); }
    // Row buttons still wait for their slice.
    bool PlacingButtons() const { return m_placing; }
    // "Event.Event Type" names of the alarm types; null for a type without a name.
    static const char* TypeKey(int type);
    // The device's name, its address when the name is empty.
    static QString DeviceText(const DEVICE_INFO& device);

signals:
    // Rows were added: the badge shows the new count.
    void sig_RowAdded();

public slots:
    void slot_setHeardCheck(int row, int column);
    void slot_InsertAlarmInfo(long slotId);
    void slot_btndoneclick();
    void slot_btnHandelclick();
    void slot_ckbStopChange(int state);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();
    void ApplyStyle();
    // Adds the alarms of the slots (in arrival order, so the last is on top) in one go.
    void AddRows(const QList<long>& slotIds);
    // Adds the next gathered alarms; the timer runs while more wait.
    void FlushPending();
    void TrimToCap();
    // The rows that carry a button: those in view, [top, bottom], and kButtonRowsAround either
    // side, [first, last]; first > last without rows.
    struct ButtonSpan
    {
        int first = 0, top = 0, bottom = -1, last = -1;
    };
    ButtonSpan ButtonRows() const;
    // Takes the button from the rows far from the view and has the rows near it given theirs,
    // a slice at a time.
    void PlaceButtons();
    // One slice: the button of the row nearest the view that lacks one; the next slice is
    // queued while more rows lack one.
    void PlaceNextButton();
    void AddButton(int row);
    // Keeps the newest cap ids of the list; the slots of the others are given back.
    static void KeepNewest(QList<long>& ids, int cap);
    void HandleRow(int row);
    // Tells the e-map that the alarm of a row just handled was handled.
    void TellHandled(int row) const;
    void SetTickedAll(bool ticked);
    // The button of a row that carries one.
    CRowBoxButton* DoneButton(int row) const;
    static void ShowHandled(CRowBoxButton* done, bool handled);
    void UpdateHeaderCheck();
    void UpdateCounterLine();
    void FitColumns();
    QString Tr(const char* key) const;

    CEventEnv m_env;
    QList<long> m_heldBack;
    QList<long> m_pending; // gathered during a burst, in arrival order
    QTimer* m_flushTimer = nullptr;
    QTimer* m_placeLater = nullptr;
    qint64 m_burstStart = -1;                  // when the current burst window began (ns)
    int m_burstRows = 0;                       // alarms in it
    bool m_storm = false;                      // it follows right on a burst
    QList<QPersistentModelIndex> m_buttonRows; // rows that carry a button widget
    CGuiBacklog* m_buttonSlices = nullptr;
    bool m_placing = false; // a slice of button placing is queued
    int m_maxRows = kDefaultMaxRows;
    CCheckBoxHeaderView* m_header = nullptr;
    QWidget* centralWidget = nullptr;
    QPushButton* btnHandel = nullptr;
    QLabel* labHandlenum = nullptr;
    QCheckBox* ckbStopRefresh = nullptr;
    CEventListModel* m_model = nullptr;
    QTableView* tableEvent = nullptr;
    CTurePageWidget* widget = nullptr;
};
