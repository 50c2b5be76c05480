#pragma once

#include <QCalendarWidget>
#include <QDateTime>

class QComboBox;
class QLabel;
class QPushButton;
class QTimeEdit;

// Month calendar with its own navigation bar (year and month boxes between back and forward
// arrows) and a bottom bar (time of day, Clear, Today, OK). Only OK reports a date-time
// (setFinished); a click on a day only selects it. Range 2000-01-01 to 2050-01-01.
class DefineCalendar : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit DefineCalendar(QWidget* parent = nullptr);

    static constexpr int kFirstYear = 2000;
    static QDate FirstDate() { return QDate(2000, 1, 1); }
    static QDate LastDate() { return QDate(2050, 1, 1); }

    QComboBox* YearBox() const { return m_pYear; }
    QComboBox* MonthBox() const { return m_pMonth; }
    QTimeEdit* TimeEdit() const { return m_pTime; }
    QPushButton* YearBack() const { return m_pYearBack; }
    QPushButton* YearForward() const { return m_pYearForward; }
    QPushButton* MonthBack() const { return m_pMonthBack; }
    QPushButton* MonthForward() const { return m_pMonthForward; }
    QPushButton* ClearButton() const { return m_pClear; }
    QPushButton* TodayButton() const { return m_pToday; }
    QPushButton* OkButton() const { return m_pOk; }

signals:
    void setFinished(const QDateTime& dateTime);

public slots:
    void UpdateYear();
    void UpdatePage();
    void SetToday();
    void ClearTime();

protected slots:
    void BtnSlots();
    void ComboBoxSlots(int index);
    void CurPageChange(int year, int month);

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

private:
    void BuildBars();

    QWidget* m_pTop = nullptr;
    QPushButton* m_pYearBack = nullptr;
    QComboBox* m_pYear = nullptr;
    QPushButton* m_pYearForward = nullptr;
    QPushButton* m_pMonthBack = nullptr;
    QComboBox* m_pMonth = nullptr;
    QPushButton* m_pMonthForward = nullptr;
    QWidget* m_pBottom = nullptr;
    QLabel* m_pTimeLabel = nullptr;
    QTimeEdit* m_pTime = nullptr;
    QPushButton* m_pClear = nullptr;
    QPushButton* m_pToday = nullptr;
    QPushButton* m_pOk = nullptr;
};
