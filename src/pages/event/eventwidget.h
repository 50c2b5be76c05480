#pragma once

#include "pages/event/eventenv.h"
#include "pages/event/eventlistmodel.h"

#include <QElapsedTimer>
#include <QList>
#include <QPersistentModelIndex>
#include <QWidget>

struct DEVICE_INFO;
class CCheckBoxHeaderView;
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
// kRowsPerFlush at a time; of the gathered and the held-back alarms only the newest cap's worth
// are kept (the others would go at once past the cap; they stay in the alarm log). Only the rows
// in view and kButtonRowsAround either side carry their "btndone" button widget; a row gets it as
// it comes near the view (thousands of cell widgets made every insert move them all).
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
    // Gives the rows near the view their button and takes it from the rows far from it.
    void PlaceButtons();
    void AddButton(int row);
    // Keeps the newest cap ids of the list; the slots of the others are given back.
    static void KeepNewest(QList<long>& ids, int cap);
    void HandleRow(int row);
    void SetTickedAll(bool ticked);
    // The button of a row that carries one.
    QPushButton* DoneButton(int row) const;
    void UpdateHeaderCheck();
    void UpdateCounterLine();
    void FitColumns();
    QString Tr(const char* key) const;

    CEventEnv m_env;
    QList<long> m_heldBack;
    QList<long> m_pending; // gathered during a burst, in arrival order
    QTimer* m_flushTimer = nullptr;
    QTimer* m_placeLater = nullptr;
    QElapsedTimer m_burstClock;
    int m_burstRows = 0;
    QList<QPersistentModelIndex> m_buttonRows; // rows that carry a button widget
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
