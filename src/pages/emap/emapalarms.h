#pragma once

#include "pages/emap/emapitemkey.h"

#include <QHash>

// Running alarm starts per map icon and source (the device's alarm type). Every start counts, also
// a repeated one; an end counts only against a running start of its own icon and source, so an
// alarm ended twice, or an end whose start never came, takes nothing from the others; handling
// an alarm ends every start of its icon and source. Icons without a running start are left out.
class CEmapAlarms
{
public:
    using Starts = QHash<int, int>; // source -> running starts

    void Start(EmapItemKey::Key key, int source, int count = 1);
    // False when no start of that icon and source was running.
    bool End(EmapItemKey::Key key, int source);
    bool Handle(EmapItemKey::Key key, int source);
    // Takes over the starts of an icon where it has fewer (the same alarms seen elsewhere).
    void Merge(EmapItemKey::Key key, const Starts& starts);
    // Removes the icon's starts and returns them.
    Starts Take(EmapItemKey::Key key);
    bool Running(EmapItemKey::Key key) const { return m_running.contains(key); }
    // All running starts.
    int Total() const { return m_total; }
    const QHash<EmapItemKey::Key, Starts>& Table() const { return m_running; }

private:
    QHash<EmapItemKey::Key, Starts> m_running;
    int m_total = 0;
};
