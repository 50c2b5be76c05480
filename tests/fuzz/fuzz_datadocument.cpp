// data.xml through the store: load, save, load again; the devices, groups and channel links read
// must be the same, and the second save must write the same bytes.
#include "fuzzdocument.h"

#include "data/organizationdata.h"

namespace {

// Flattens the store into text in walk order, so a changed order counts as a difference just like
// a changed value.
QByteArray Content(COrganizationData& store)
{
    QByteArray out;
    // Devices are walked through a separate object, while groups and links below use calls on the
    // store itself.
    COrganizationData::DeviceWalk walk(&store);
    for (const DEVICE_INFO* d = walk.First(); d; d = walk.Next()) {
        out += QByteArray::number(d->ID) + ' ' + QByteArray::number(d->bIp) + ' ' + d->MAC + '|' + d->DevName + '|'
            + d->Adress + '|' + QByteArray::number(d->Port) + ' ' + d->UserName + '|' + d->PassWord + ' '
            + QByteArray::number(d->TotalChannel) + ' ' + QByteArray::number(d->DigitChannel) + ' '
            + QByteArray::number(d->AlarmChannel) + ' ' + QByteArray::number(d->DevFac) + ' '
            + QByteArray::number(d->DevType) + ' ' + QByteArray::number(d->OrgID) + '\n';
    }
    ORG_INFO org;
    for (int r = store.GetFirstOrganization(&org); r == 0; r = store.GetNextOrganization(&org)) {
        out += "org " + QByteArray::number(org.ID) + ' ' + QByteArray::number(org.OrgID) + ' ' + org.OrgName + ' '
            + QByteArray::number(org.OrgType) + " <";
        // The angle brackets enclose the child ids, so a group without children still prints an
        // empty pair.
        for (int c : org.Children)
            out += ' ' + QByteArray::number(c);
        out += ">\n";
    }
    int group = 0;
    std::vector<ORG_CHANNEL_INFO> links;
    for (int r = store.GetFirstChannelLinks(&group, &links); r == 0; r = store.GetNextChannelLinks(&group, &links)) {
        for (const ORG_CHANNEL_INFO& l : links)
            out += "link " + QByteArray::number(l.ID) + ' ' + QByteArray::number(l.OrgID) + ' '
                + QByteArray::number(l.ChannelNo) + '\n';
        // Emptied before the next call fills it, so links of one group cannot be printed again
        // under the next.
        links.clear();
    }
    return out;
}

// RoundTrip default-constructs its document twice, so this supplies the folder the base class
// needs. It is the folder the input was written to, which is why the load and save below ignore
// their path.
struct Store : COrganizationData
{
    Store() : COrganizationData(fuzzdoc::Folder(), false) {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The file is read back as soon as the save returns, so the save used here must have finished
    // writing by then.
    fuzzdoc::RoundTrip<Store>(
        "data.xml", data, size, [](Store& s, const QString&) { return s.LoadAll() == 0; },
        [](Store& s, const QString&) { return s.SaveDataFileNow(); }, [](Store& s) { return Content(s); });
    return 0;
}
