#pragma once

// The whole import of a device-list file through the Devices page: the file read, the question,
// the store, the device list, the organisation trees and the logins that follow.
namespace pageimport {

struct Figures
{
    double importMs = 0;       // from the Import click until the command returned
    double loginsMs = 0;       // every device logged in and shown so, after the import
    double longestStallMs = 0; // longest gap between two ticks of a GUI-thread timer
    int devicesShown = 0;      // rows of the device list afterwards
    int treeDevices = 0;       // device items of the live page's organisation tree afterwards
    int loginRequests = 0;     // devices put on the login list
    int listRebuilds = 0;      // whole rebuilds of the device list during the import
    long rssGrowthKb = 0;      // resident memory growth over the import and the logins
    bool ok = false;
};

// Once per process, before any widget: the program tree, language and skin.
bool Setup(int argc, char** argv);
// Imports count devices into a store that holds stored devices already; every call starts over.
Figures Run(int stored, int count);

} // namespace pageimport
