#pragma once

#include "logic/configurerecords.h"
#include "pages/devices/devicesenv.h"
#include "widgets/titledialog.h"

struct SEARCH_DEVICE_RESULT;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for new network settings of a device found by the LAN search: login, IPv4 address, mask,
// gateway and port. Checks them strictly and asks before they are accepted, since wrong settings
// can leave the device unreachable; the caller sends the two records it fills.
class CDeviceModifyDialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CDeviceModifyDialog(QWidget* parent = nullptr, CDevicesEnv env = {});
    ~CDeviceModifyDialog() override;

    void FillFromSearchResult(const SEARCH_DEVICE_RESULT& result);
    // The new settings as texts (address, mask, gateway at 0, 20, 40; port at 92).
    const VG_NET_CONFIGURE& NetConfigure() const { return m_text; }
    // The device's network block with address, mask, gateway (64, 68, 72) and port (80) replaced.
    const VG_CONFIG_NET_COMMON& NetCommon() const { return m_common; }

    QLineEdit* lineUsername = nullptr;
    QLineEdit* linePassword = nullptr;
    QLineEdit* lineNewIP = nullptr;
    QLineEdit* lineSubMask = nullptr;
    QLineEdit* lineGateWay = nullptr;
    QLineEdit* linePort = nullptr;
    QLabel* labHintUsername = nullptr;
    QLabel* labHintIP = nullptr;
    QLabel* labHintMask = nullptr;
    QLabel* labHintGateWay = nullptr;
    QLabel* labHintPort = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // Byte positions inside the two records.
    static constexpr int kTextAddress = 0;
    static constexpr int kTextMask = 20;
    static constexpr int kTextGateway = 40;
    static constexpr int kTextField = 20;
    static constexpr int kTextPort = 92;
    static constexpr int kCommonAddress = 64;
    static constexpr int kCommonMask = 68;
    static constexpr int kCommonGateway = 72;
    static constexpr int kCommonPort = 80;

public slots:
    void btnOk_click();
    void btnCancel_click();

private:
    void Refuse(QLabel* hint, const QString& key);

    CDevicesEnv m_env;
    VG_NET_CONFIGURE m_text{};
    VG_CONFIG_NET_COMMON m_common{};
};
