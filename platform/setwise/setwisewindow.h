#pragma once

#include "setwise/setwisecommands.h"
#include "setwise/setwiselink.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class CSetwiseAlarm;
class CSetwiseNetwork;
class CSetwisePreview;
class CSetwiseRecord;
class CSetwiseUsers;

// The library's screens: the device's description, the video encoding, network, recording, alarm
// and user settings, a live preview and the firmware upgrade. Every value comes from the device
// through the get callback and goes back through the set callback; the screens keep nothing of
// their own.
class CSetwiseWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CSetwiseWindow(QWidget* host);

    void SetTexts(const QHash<QString, QString>& texts);
    void SetCallbacks(SetwiseGetFunc get, SetwiseSetFunc set, quintptr user);
    void SetDevice(int addMethod, const QString& address);
    void Reload();
    void ShowUpgradePos(int position1, int position2);
    // Reads what the device says about itself and shows it with the description; offers the
    // server upgrade only when the device names newer firmware there.
    void ReadAbout();

    QTabWidget* tabs = nullptr;
    // The device tab: one value a row; labDevice says what is missing, when something is.
    QLabel* labDeviceName = nullptr;
    QLabel* labDeviceModel = nullptr;
    QLabel* labDeviceFirmware = nullptr;
    QLabel* labDeviceMac = nullptr;
    QLabel* labDeviceAddress = nullptr;
    QLabel* labDeviceChannels = nullptr;
    QLabel* labDeviceAlarmInputs = nullptr;
    QLabel* labDeviceKind = nullptr;
    QLabel* labDevice = nullptr;
    QComboBox* cmbChannel = nullptr;
    QSpinBox* spinFrameRate = nullptr;
    QSpinBox* spinBitrate = nullptr;
    QLabel* labSize = nullptr;
    QPushButton* btnVideoRefresh = nullptr;
    QPushButton* btnVideoSave = nullptr;
    QLabel* labVideoState = nullptr;
    QLabel* labVideoNow = nullptr; // what the device holds, as last read
    QLineEdit* lineFirmware = nullptr;
    QPushButton* btnUpgrade = nullptr;
    QPushButton* btnServerUpgrade = nullptr;
    QPushButton* btnRelogin = nullptr;
    QProgressBar* barUpgrade = nullptr;
    QLabel* labUpgradeState = nullptr;
    CSetwiseNetwork* network = nullptr;
    CSetwiseRecord* record = nullptr;
    CSetwiseAlarm* alarm = nullptr;
    CSetwiseUsers* users = nullptr;
    CSetwisePreview* preview = nullptr;

public slots:
    void ReadVideo();
    void SaveVideo();
    void Upgrade();
    void ServerUpgrade();
    void Relogin();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString Text(const char* key) const { return m_link.Text(key); }
    QString TypeText(int type) const;
    void ApplyTexts();

    CSetwiseLink m_link;
    QWidget* m_video = nullptr;
    QWidget* m_upgrade = nullptr;
    QString m_address;
    QFormLayout* m_deviceForm = nullptr;
    bool m_described = false; // the host described the device
    QString m_serverFirmware; // the newer firmware the upgrade server offers, as the device says
    bool m_aboutRead = false; // the device said what it is
    int m_channels = 0;
};
