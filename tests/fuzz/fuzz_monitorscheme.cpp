// MonitorScheme.xml: load, save, load again, compare.
#include "fuzzdocument.h"

#include "data/monitorplan.h"
#include "data/xmlmonitorscheme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzdoc::RoundTrip<XMLMonitorScheme>(
        "MonitorScheme.xml", data, size,
        [](XMLMonitorScheme& s, const QString& path) { return s.Load(path.toUtf8().constData()) == 0; },
        [](XMLMonitorScheme& s, const QString&) { return s.Save(); },
        [](XMLMonitorScheme& s) {
            // Without plans the counter is not written (the format's rule): it starts again at 0.
            QByteArray out = s.GetPlanCount() ? QByteArray::number(s.GetIdCreator()) + '\n' : QByteArray();
            for (CMonitorPlan* p = s.GetFirstPlan(); p; p = s.GetNextPlan())
                out += QByteArray::number(p->GetId()) + ' ' + p->GetName().toUtf8() + ' '
                    + QByteArray::number(p->GetTaskCount()) + '\n';
            return out;
        });
    return 0;
}
