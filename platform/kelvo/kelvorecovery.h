#pragma once

#include "kelvoindex.h"

#include <QString>

#include <functional>

// Files a crash left behind: a recording still open when the program ended has no index row and,
// as AVI writes its index last, no index of its own. At start each such file of ours in the record
// folder is read as far as it is readable, rewritten with a proper index when it had none (the
// original is kept when that fails), and indexed with the time it really holds.
class CKelvoRecovery
{
public:
    struct Result
    {
        int indexed = 0;
        int unreadable = 0; // kept as they are, not indexed
    };
    // The address of a device for its index row.
    using AddressOf = std::function<QString(int deviceId)>;

    static Result Run(const QString& folder, CKelvoIndex& index, const AddressOf& addressOf);

    // What a recording holds: its video pictures and their length in seconds; false when not one
    // picture can be read. indexed: whether the file has its own index.
    static bool Inspect(const QString& path, qint64* pictures, double* seconds, bool* indexed);
    // Writes the readable pictures into a new file with a proper index and puts it in the
    // original's place; false (the original untouched) when not all of them could be written.
    static bool Repair(const QString& path, QString* error);
};
