/*
 * Books each failure: the first waits 5 s, the sixth gives up.
 */
#include "core/streamretry.h"

bool CStreamRetry::Failed(qint64 nowMs)
{
    m_sentMs = -1;
    if (m_tries >= kMaxTries) {
        m_gaveUp = true;
        return false;
    }
    ++m_tries;
    m_nextMs = nowMs + DelayMs(m_tries);
    return true;
}
