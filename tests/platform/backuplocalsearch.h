#pragma once

#include <QString>
#include <QStringList>

// Paths of the regular recordings the client's local search finds for a channel and time range.
QStringList LocalSearch(const QString& dataFolder, int deviceId, int channel, qint64 from, qint64 to);
