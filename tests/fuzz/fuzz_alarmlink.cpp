// alarmlink.xml: load, save, load again, compare.
#include "fuzzdocument.h"

#include "data/alarmlinkconfig.h"
#include "data/alarmlinkitem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzdoc::RoundTrip<CAlarmLinkConfig>(
        "alarmlink.xml", data, size,
        [](CAlarmLinkConfig& c, const QString& path) { return c.Load(path.toUtf8().constData()) == 0; },
        [](CAlarmLinkConfig& c, const QString& path) { return c.Save(path.toUtf8().constData()); },
        [](CAlarmLinkConfig& c) {
            // The count leads the text, so a lost or doubled item shows at once.
            QByteArray out = QByteArray::number(c.ItemCount()) + '\n';
            // Walks by the object's own cursor until it gives null. Only these three values are
            // compared, so a field added to the item must be added here for its loss to be
            // noticed.
            for (CAlarmLinkItem* i = c.GetFirstItem(); i; i = c.GetNextItem())
                out += QByteArray::number(i->GetDevId()) + ' ' + QByteArray::number(i->GetChannel()) + ' '
                    + QByteArray::number(i->GetChannelType()) + '\n';
            return out;
        });
    return 0;
}
