#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A new instance of the program (a restart, a switch of user) is started held at its gate: it
// waits at its very start until this instance lets it go, and ends at once, showing nothing, when
// this one ends without doing so. Whatever ends this instance before it lets the new one go (the
// system's end among them) leaves no new instance behind.
class CRestartGate
{
public:
    // Names the descriptor the new instance waits on.
    static constexpr const char* kVariable = "LUMORA_RESTART_GATE";

    // In a new instance, before anything else: waits for the word of the instance that started
    // it. True to go on (also when it was not started held), false to end now.
    static bool PassIfAsked();
    // Starts program held at its gate, then lets it go when mayGo() says so (asked once, after the
    // start). True when a new instance was let go; pid gets the one started.
    static bool Start(const QString& program, const QStringList& arguments, const std::function<bool()>& mayGo,
                      qint64* pid = nullptr);
};
