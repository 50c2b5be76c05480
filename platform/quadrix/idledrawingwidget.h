#pragma once

#include <QString>
#include <QWidget>

// The drawing area a cell uses when no video widget is built in: the idle background and the
// window's message.
class CIdleDrawingWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CIdleDrawingWidget(QWidget* parent = nullptr);

    void SetMessage(const QString& text);
    QString Message() const { return m_message; }

signals:
    void sig_VideoResize(int width, int height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_message;
};
