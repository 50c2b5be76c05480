/*
 * Builds the remote configuration page and passes the device chosen in the tree to the
 * configuration pane. Each choice goes through slot_currentCHNNL, which looks the device up, tests
 * it with Accepts and only then enables and fills the pane. Acknowledgements and window moves are
 * forwarded to the pane unchanged. When the shown device is deleted, pane and tree are both
 * cleared.
 */
#include "pages/deviceconfig/deviceconfig.h"

#include "core/appcontext.h"
#include "core/devicewindownote.h"
#include "data/organizationdata.h"
#include "logic/deviceref.h"
#include "pages/deviceconfig/subremotecfg.h"
#include "widgets/devicetreewidget.h"
#include "widgets/logindevicetree.h"
#include "widgets/organizationsignals.h"

#include <QFile>
#include <QHBoxLayout>
#include <QVBoxLayout>

bool CDeviceConfig::Accepts(int addMethod, int cloudOnline, int status)
{
    // The online flag matters only for P2P_V1: such a device with cloudOnline 0 is refused at any
    // status, while a device of another method with cloudOnline 0 and status 5 is accepted, unless
    // it is P2P_V6.
    return (addMethod != ADD_METHOD_P2P_V1 || cloudOnline == 1) && (status == 0 || status == 5)
        && addMethod != ADD_METHOD_P2P_V6;
}

CDeviceConfig::CDeviceConfig(QWidget* parent, CDeviceConfigEnv env) : QWidget(parent), m_env(std::move(env))
{
    setObjectName(QStringLiteral("CDeviceConfig"));
    setWindowTitle(QStringLiteral("CDeviceConfig"));
    resize(500, 385);
    CAppContext* ctx = CAppContext::GetInstance();
    QFile sheet(ctx->strQssFolder + QStringLiteral("/devicecfgsheet.qss"));
    // The ".*?" is replaced as literal text, not as a pattern, and stands for the resource folder
    // in the sheet. If the sheet cannot be opened, the page keeps its inherited style.
    if (sheet.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(sheet.readAll()).replace(QStringLiteral(".*?"), ctx->strResourceFolder));

    auto* horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    auto* treewidget = new QWidget(this);
    treewidget->setObjectName(QStringLiteral("treewidget"));
    treewidget->setMinimumWidth(210);
    treewidget->setMaximumWidth(211);
    auto* verticalLayout_2 = new QVBoxLayout(treewidget);
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(11, 11, 11, 11);
    auto* widget_2 = new QWidget(this);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    auto* verticalLayout = new QVBoxLayout(widget_2);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    // Must exist before the tree's signals are connected, since the slots use it without a null
    // check.
    SubRenoteCfgwnd = new CSubRemoteCfg(widget_2, m_env);
    SubRenoteCfgwnd->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout->addWidget(SubRenoteCfgwnd);
    horizontalLayout->addWidget(treewidget);
    horizontalLayout->addWidget(widget_2, 1);

    treeWnd = new CLoginDeviceTree(treewidget, 2, m_env.store, m_env.notices);
    treeWnd->setObjectName(QStringLiteral("treeWnd"));
    treeWnd->SetDragEnabled(false);
    verticalLayout_2->addWidget(treeWnd);
    connect(treeWnd, &CLoginDeviceTree::sig_disable, this, &CDeviceConfig::slot_disable);
    connect(treeWnd, &CLoginDeviceTree::sig_currentCHNNL, this, &CDeviceConfig::slot_currentCHNNL);
    connect(m_env.Notices(), &COrganizationSignals::sig_DeviceWindowsNote, this,
            &CDeviceConfig::slot_DeviceWindowsNote);
}

void CDeviceConfig::slot_DeviceWindowsNote(const QVector<int>& deviceIds, int kind)
{
    const int shown = SubRenoteCfgwnd->CurrentDevice();
    // 0 means that no device is shown. With device 7 shown, a deletion of 3 and 7 clears the pane,
    // while a deletion of 3 alone changes nothing.
    if (kind != CDeviceWindowNote::kDeleted || shown == 0 || !deviceIds.contains(shown))
        return;
    SubRenoteCfgwnd->ForgetDevice();
    // Nothing of the deleted device stays chosen, so choosing a device makes it current anew.
    treeWnd->Tree()->setCurrentItem(nullptr);
    // Undoes an earlier slot_disable, which would otherwise outlast the device it was meant for.
    SubRenoteCfgwnd->setEnabled(true);
}

void CDeviceConfig::SelectDevice(int deviceId)
{
    // The counter reveals whether the tree reported the selection during the call. If it was 4 and
    // is now 5, the slot has already run; if it is still 4, the slot is called directly below.
    const int before = m_selections;
    treeWnd->SelectDevice(deviceId);
    // The device's item was current already, so the tree reported nothing: show the device again.
    if (m_selections == before)
        slot_currentCHNNL(deviceId, 0, CLoginDeviceTree::ChannelDevice);
}

int CDeviceConfig::MoveConfigWindow(bool show)
{
    return SubRenoteCfgwnd->MoveConfigWindow(show);
}

void CDeviceConfig::OnGetParamAck(int sequence, int value1, int value2, int result)
{
    SubRenoteCfgwnd->OnGetParamAck(sequence, value1, value2, result);
}

void CDeviceConfig::OnSetParamAck(int sequence, int value1, int value2, int result)
{
    SubRenoteCfgwnd->OnSetParamAck(sequence, value1, value2, result);
}

void CDeviceConfig::slot_disable()
{
    SubRenoteCfgwnd->setEnabled(false);
}

void CDeviceConfig::slot_currentCHNNL(int deviceId, int, int)
{
    // Counted before the early returns, so SelectDevice does not run the slot a second time for a
    // device that was reported but refused.
    ++m_selections;
    bool accepted = false;
    {
        // The block releases the device reference before the pane is called, so it is not held
        // while the pane works.
        CDeviceRef dev(m_env.Store()->GetDevice(deviceId));
        if (!dev)
            return;
        accepted = Accepts(dev->bIp, dev->LoginValue8, dev->LoginValue9);
    }
    // A refused device leaves the pane as it was, with the previous device and the same enabled
    // state.
    if (!accepted)
        return;
    SubRenoteCfgwnd->setEnabled(true);
    SubRenoteCfgwnd->SelectDevice(deviceId);
    SubRenoteCfgwnd->MoveConfigWindow(true);
}
