#pragma once

#include "pages/event/eventenv.h"

#include <QList>
#include <QWidget>

struct DEVICE_INFO;
class CCheckBoxHeaderView;
class CPortTable;
class CTurePageWidget;
class QCheckBox;
class QLabel;
class QPushButton;

// The alarm event list page: every alarm the main window lists is added as a row at the top;
// the operator marks alarms handled (one by one or the ticked ones), may hold new rows back while
// reading, and sees the total, handled and unhandled counts that the badge shows. The list lives
// in memory and is capped: past kMaxRows the oldest handled rows (else the oldest rows) go.
class CEventWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDefaultMaxRows = 10000;
    enum Column {
        kColCheck = 0,
        kColTime,
        kColType,
        kColDevice,
        kColChannel,
        kColHandler,
        kColHandledAt,
        kColRemark,
        kColStatus,
        kColumnCount
    };

    explicit CEventWidget(QWidget* parent = nullptr, CEventEnv env = {});
    ~CEventWidget() override;

    CPortTable* Table() const { return tableEvent; }
    void SetMaxRows(int rows) { m_maxRows = qMax(1, rows); }
    // "Event.Event Type" names of the alarm types; null for a type without a name.
    static const char* TypeKey(int type);
    // The device's name, its address when the name is empty.
    static QString DeviceText(const DEVICE_INFO& device);

signals:
    // A row was added: the badge shows the new count.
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
    void AddRow(long slotId);
    void HandleRow(int row);
    void DropRow(int row);
    void UpdateCounterLine();
    void FitColumns();
    QString Tr(const char* key) const;

    CEventEnv m_env;
    QList<long> m_heldBack;
    int m_maxRows = kDefaultMaxRows;
    CCheckBoxHeaderView* m_header = nullptr;
    QWidget* centralWidget = nullptr;
    QPushButton* btnHandel = nullptr;
    QLabel* labHandlenum = nullptr;
    QCheckBox* ckbStopRefresh = nullptr;
    CPortTable* tableEvent = nullptr;
    CTurePageWidget* widget = nullptr;
};
