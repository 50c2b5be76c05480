#pragma once

#include <QPair>
#include <QString>
#include <QtGlobal>

// Sizes as an operator reads them in the logs ("512 bytes", "1.5 kB", "3.5 MB", "1.0 GB").
class CSizeWords
{
public:
    // One decimal in the largest unit that fits.
    static QString Size(qint64 bytes);
    // Two sizes that are compared in one sentence ("has 1.001 GB free, less than the 1.003 GB
    // kept"): said with more decimals, then in smaller units, until they read apart; equal sizes
    // read as Size says them.
    static QPair<QString, QString> Apart(qint64 first, qint64 second);
};
