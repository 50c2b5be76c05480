#pragma once

#include "data/deviceinfo.h"
#include "mainwindow/organizationservice.h"
#include "pages/devices/devicesenv.h"
#include "pages/devices/devicessignals.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QTimer>

class COrganizationData;
class QTreeWidget;

// What the Devices page benches share: the program tree, language and skin, the program's store
// filled with numbered devices, and the process's resident memory.
namespace benchpage {

// Once per process, before any widget.
bool Setup();
// The program's store (COrganizationData::GetInstance) made anew with stored devices of
// Device(0..stored-1) in the root group; null when it could not be made.
COrganizationData* MakeStore(int stored);
// Device i: an IP camera at 10.x.y.z:8000.
DEVICE_INFO Device(int i);
// What the login module stores of a device it has logged in: a handle, the online state, its
// channels, and the logged-in device state. Without a write of data.xml.
void StoreLoggedIn(COrganizationData* store, int id, int channels);
long RssKb();
// Device items of an organisation tree whose items carry TREE_NODE_INFO (the live page's).
int TreeDevices(QTreeWidget* tree);
// A folder of the run, for files the benches write.
QString Folder();

// The GUI thread's pulse: a 10 ms timer whose longest gap between two ticks is how long the
// window stood still while it ran.
class StallProbe
{
public:
    StallProbe();
    void Start();
    void Stop() { m_ticker.stop(); }
    double LongestMs() const { return m_longest; }

private:
    QTimer m_ticker;
    QElapsedTimer m_pulse;
    double m_longest = 0;
};

// The main window's side of a page bench: the organisation service over the program's store, its
// device signals relayed to the Devices page, and what it posts to the login module counted by
// code, as the login module would take it.
class MainWindowSide
{
public:
    MainWindowSide();
    int Posted(int code) const { return m_posted.value(code); }
    // The page's environment: the service's device operations, no dialogs.
    CDevicesEnv Env();
    // Operation records in the store's log database (at most most + 1 are counted).
    int LogRecords(int most) const;

    COrganizationService service;
    CDevicesSignals relay;

private:
    QHash<int, int> m_posted;
};

} // namespace benchpage
