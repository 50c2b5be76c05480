#pragma once

#include <QToolButton>
#include <QVariant>

class QPropertyAnimation;

// Home-page tile: a 70x70 picture above a caption, filled with the skin's hover colour while
// the pointer rests on it. Paints nothing until a picture is set.
class CPictureToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CPictureToolButton(QWidget* parent = nullptr);

    QString Caption() const { return m_strText; }
    QString Image() const { return m_strImage; }
    bool IsHovered() const { return m_bHover; }
    // The caption's font in the current skin.
    static QFont CaptionFont();

signals:
    void sig_mouseleave();
    void sig_mousestay();

public slots:
    void setText(const QString& text);
    void setImage(const QString& image);

private slots:
    void slot_enterImageChanged(const QVariant& index);
    void slot_leaveImageChanged(const QVariant& index);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bHover = false;
    bool m_bResting = true;
    QPropertyAnimation* m_pEnter = nullptr;
    QPropertyAnimation* m_pLeave = nullptr;
    QString m_strText;
    QString m_strImage;
};
