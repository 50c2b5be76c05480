#pragma once

#include <QWidget>

class CSetwiseLink;
class QComboBox;
class QLabel;
class QPushButton;

// Live picture of a channel inside the library: the host opens the channel's stream into the
// preview area (set command 150 with the area, start) and closes it again (stop).
class CSetwisePreview : public QWidget
{
    Q_OBJECT
public:
    explicit CSetwisePreview(CSetwiseLink* link, QWidget* parent = nullptr);

    // A new device: the channels to offer; a running preview stops first.
    void Reload(int channels);
    void ApplyTexts();
    bool Playing() const { return m_playing; }

    QComboBox* cmbChannel = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnStop = nullptr;
    QWidget* widgetPicture = nullptr; // the area the host draws the stream into

public slots:
    void Start();
    void Stop();

private:
    void UpdateButtons();

    CSetwiseLink* m_link;
    bool m_playing = false;
    int m_channel = 0;
};
