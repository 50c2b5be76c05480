#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

// One tile of the backup channel list: a picture button, the channel's name and a delete button.
class CChannelItem : public QWidget
{
    Q_OBJECT
public:
    CChannelItem(int deviceId, int channel, QWidget* parent = nullptr);

    int DeviceId() const { return m_deviceId; }
    int Channel() const { return m_channel; }
    void SetName(const QString& text);
    QString Name() const;
    QPushButton* DeleteButton() const { return btnDelete; }

signals:
    void sig_delete();

private:
    int m_deviceId;
    int m_channel;
    QFrame* border = nullptr;
    QPushButton* btnpic = nullptr;
    QLabel* label = nullptr;
    QPushButton* btnDelete = nullptr;
};
