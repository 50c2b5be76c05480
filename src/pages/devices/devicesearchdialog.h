#pragma once

#include "core/innermsgcodecs.h"
#include "pages/devices/devicesenv.h"
#include "widgets/titledialog.h"

#include <QHostAddress>
#include <QList>
#include <QSet>

class CCheckBoxHeaderView;
class CIPLineEdit;
class CPortTable;
class CWaitingDialog;
class CDevicesWidget;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
struct SEARCH_DEVICE_RESULT;

// Finds devices on the local network through the device SDKs (request 279), lists the ones not
// yet registered, adds the ticked ones with one login and group, and changes the network settings
// of one found device (request 275). While a search runs only the search controls are disabled;
// Cancel and the close button keep working, and a search whose answers do not all come ends
// after a time-out.
class CDeviceSearchDialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CDeviceSearchDialog(QWidget* parent = nullptr, CDevicesEnv env = {}, CDevicesWidget* page = nullptr);
    ~CDeviceSearchDialog() override;

    bool Searching() const { return m_searching; }
    // Starts the search of the construction; the page calls it once the dialog is shown.
    void StartFirstSearch();

    QComboBox* cmbDeviceModel = nullptr;
    QComboBox* cmbNetWork = nullptr;
    QLabel* labSegment = nullptr;
    CIPLineEdit* lineIPstart = nullptr;
    CIPLineEdit* lineIPend = nullptr;
    QLabel* label_2 = nullptr;
    QPushButton* btnSerch = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnModify = nullptr;
    QLabel* labnum = nullptr;
    CPortTable* tableAuto = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    CCheckBoxHeaderView* m_pHeader = nullptr;
    CWaitingDialog* m_pWaiting = nullptr;

    // Local addresses offered by cmbNetWork; replaceable for tests before construction ends.
    static QList<QHostAddress> (*localAddresses)();

public slots:
    void btnSerch_click();
    void btnRefresh_click();
    void btnModify_click();
    void btnAdd_click();
    void btnCancel_click();
    void slot_searchResult(int result, int count, int group);
    void slot_setHeardCheck(int row, int column);
    void slot_ChangeOverNetDevInfoResult(int result, const InnerMsgCodec::NetworkChange& change);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SendSearch();
    void ListGroup(int group);
    void AppendRow(const SEARCH_DEVICE_RESULT& answer);
    void SetBusy(bool busy);
    void SearchEnded();
    void UpdateCount();

    CDevicesEnv m_env;
    CDevicesWidget* m_page = nullptr;
    int m_expected = 0;
    int m_received = 0;
    int m_filter = 16;
    bool m_searching = false;
    bool m_awaiting = false; // a search of this dialog has not ended yet
    QTimer* m_timeout = nullptr;
    // Token of this dialog in the reserved field of the network-change requests it sends.
    int m_token = 0;
};
