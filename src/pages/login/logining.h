#pragma once

#include <QDialog>
#include <QPixmap>

class CWaitingDialog;
class QLabel;
class QVBoxLayout;

// The modal "loading..." notice: the login background, a spinning busy indicator and the
// wait cursor. Its owner runs it and closes it.
class CLogining : public QDialog
{
    Q_OBJECT
public:
    explicit CLogining(QWidget* parent = nullptr);
    ~CLogining() override;

    CWaitingDialog* Spinner() const { return m_pWaiting; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_pForm = nullptr;
    QLabel* labGif = nullptr;
    QLabel* labtext = nullptr;
    QPixmap m_background;
    QVBoxLayout* m_pOuterLayout = nullptr;
    CWaitingDialog* m_pWaiting = nullptr;
};
