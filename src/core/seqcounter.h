#pragma once

#include <QAtomicInt>

// Lock-free increasing numbers shared by many threads; the first value is 1.
class CSeqCounter
{
public:
    CSeqCounter() = default;
    int Next() { return m_value.fetchAndAddOrdered(1) + 1; }

private:
    QAtomicInt m_value{0};
};
