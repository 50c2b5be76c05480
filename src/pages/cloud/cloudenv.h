#pragma once

#include "core/innermsg.h"

#include <QString>

#include <functional>

class CCloudSignals;
class QDialog;

// What the cloud-account panels and dialogs reach outside themselves: the road into the logic
// layer, the main window's cloud results, modal message boxes and dialogs, a clock for their
// waits and the settings file. Empty members mean the process-wide objects; tests fill them.
class CCloudEnv
{
public:
    // Where the main window's cloud results arrive; null: Signals() relays the main window's.
    CCloudSignals* signalSource = nullptr;
    std::function<int(Inner_Msg_t* msg)> post;     // default: the main window's PostInnerMessage
    std::function<void(const QString& text)> tell; // modal message box with OK
    std::function<int(QDialog* dialog)> run;       // default: exec()
    std::function<qint64()> clockMs;               // monotonic milliseconds; default: a steady clock
    QString configPath;                            // empty: Config.ini of the data folder
    int pollMs = 200;                              // how often a running wait looks at the clock

    CCloudSignals* Signals() const;
    int Post(Inner_Msg_t& msg) const;
    // Shows the text as it stands (already translated).
    void Tell(const QString& text) const;
    // Translates the key and shows it.
    void TellKey(const QString& key) const;
    int Run(QDialog* dialog) const;
    qint64 NowMs() const;
    QString ConfigPath() const;
};
