#pragma once

#include <QString>

class QLocalSocket;

// What the client and the backup program share about their connection. The program listens on a
// Unix-domain socket in the user's private run-time folder, one per data folder, and both ends
// drop a peer that runs as another user. On top of it each side writes one line of text per
// command or reply, as in CommandText.
class CKelvoLink
{
public:
    enum Command {
        Start = 0,
        Pause = 1,
        Resume = 2,
        Quit = 3,
        Restart = 4,
        Status = 5,
        CommandCount = 6
    };

    // The program's file name in the program folder.
    static QString ProgramName() { return QStringLiteral("Kelvo3"); }
    // "qprocess::start\n" ... by Command; empty for any other index.
    static QByteArray CommandText(int index);
    // The command a line (with or without its line feed) names; -1 when none.
    static int ParseLine(const QByteArray& line);
    // Full path of the socket for a data folder; empty when the user has no private run-time folder.
    static QString SocketPath(const QString& dataFolder);
    // True when the connected peer of socket runs as this process's user.
    static bool PeerIsSameUser(const QLocalSocket& socket);
};
