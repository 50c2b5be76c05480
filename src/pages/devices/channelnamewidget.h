#pragma once

#include "data/runtimetypes.h"
#include "widgets/titledialog.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// Renames the video channels of a device: reads the device's channel-name table, shows up to 32
// channels on two pages of 16, and writes the whole table back on OK. OK is offered only while
// the dialog holds the table read from the device it was asked for, and a read that never
// answers ends after a time-out.
class CChannelNameWidget : public CTitleDialog
{
    Q_OBJECT
public:
    static constexpr int kPairs = 16;
    static constexpr int kPages = 2;
    static constexpr int kWaitMs = 15000;

    // How the dialog reaches the device; defaults: the configuration handle (requests 264, 265).
    struct Service
    {
        std::function<void(int deviceId)> read;
        std::function<void(int deviceId, const VG_CHANNELNAME_CFG& table)> write;
    };

    explicit CChannelNameWidget(QWidget* parent = nullptr, Service service = {});

    // Asks the device for its names and waits (user input held back) for onGetChannelName or the
    // time-out.
    void RequestChannelNames(int deviceId, int channelCount);
    void ShowNames(const VG_CHANNELNAME_CFG& table);

    int DeviceId() const { return m_deviceId; }
    bool Waiting() const { return m_waiting; }
    int CurrentPage() const { return m_page; }
    const VG_CHANNELNAME_CFG& Table() const { return m_table; }
    int waitMs = kWaitMs;

    QLabel* labels[kPairs] = {};
    QLineEdit* edits[kPairs] = {};
    QPushButton* m_btnPre = nullptr;
    QPushButton* m_btnNext = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;

signals:
    void sig_exit();

public slots:
    void slot_onOkClick();
    void slot_onCancelClick();
    void slot_onPrevious();
    void slot_onNextPage();
    void onGetChannelName(const VG_CHANNELNAME_CFG& cfg, int nResult);

private:
    void ShowPage(int page);
    void SavePage(int page);

    Service m_service;
    VG_CHANNELNAME_CFG m_table{};
    int m_channelCount = 0;
    int m_deviceId = 0;
    int m_validFor = 0; // the device whose table the dialog holds; 0: none
    int m_page = 0;
    bool m_waiting = false;
};
