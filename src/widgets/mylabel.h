#pragma once

#include <QWidget>

// A text painted centred in the skin's text colour (the main window's clock). SetText
// repaints at once, so the text is current before the call returns.
class CMyLabel : public QWidget
{
    Q_OBJECT
public:
    explicit CMyLabel(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString text() const { return m_strText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strText;
};
