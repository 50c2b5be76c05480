#include "pages/devices/devicecombos.h"

#include "data/organizationdata.h"

#include <QComboBox>
#include <QIcon>
#include <QPixmap>

#include <cstring>
#include <set>

const QIcon& CDeviceCombos::Spacer()
{
    static const QIcon icon = [] {
        QPixmap p(1, 24);
        p.fill(Qt::transparent);
        return QIcon(p);
    }();
    return icon;
}

void CDeviceCombos::Prepare(QComboBox* combo)
{
    combo->setIconSize(QSize(1, 24));
}

void CDeviceCombos::AddItem(QComboBox* combo, const QString& text, const QVariant& data)
{
    combo->addItem(Spacer(), text, data);
}

namespace {
// Visiting each id once keeps a damaged tree (a child listing an ancestor) from looping. A cloud
// group is not offered: data.xml keeps none, a device put there would be gone at the next start.
void FillFrom(COrganizationData* store, int orgId, QComboBox* combo, std::set<int>& seen)
{
    if (!seen.insert(orgId).second || store->IsCloudGroup(orgId))
        return;
    ORG_INFO org;
    if (store->GetOrganization(orgId, &org) != 0)
        return;
    CDeviceCombos::AddItem(combo, QString::fromUtf8(org.OrgName, int(strnlen(org.OrgName, sizeof org.OrgName))),
                           org.ID);
    for (int32_t child : org.Children)
        FillFrom(store, child, combo, seen);
}
} // namespace

void CDeviceCombos::FillGroups(COrganizationData* store, int orgId, QComboBox* combo, bool clear)
{
    if (clear)
        combo->clear();
    std::set<int> seen;
    FillFrom(store, orgId, combo, seen);
}

void CDeviceCombos::SelectGroup(COrganizationData* store, QComboBox* combo, int orgId)
{
    SelectData(combo, orgId);
    ORG_INFO org;
    if (combo->currentIndex() >= 0 || store->GetOrganization(orgId, &org) != 0)
        return;
    // A device of a cloud group shows its group, which the list does not offer.
    AddItem(combo, QString::fromUtf8(org.OrgName, int(strnlen(org.OrgName, sizeof org.OrgName))), org.ID);
    combo->setCurrentIndex(combo->count() - 1);
}

void CDeviceCombos::SelectData(QComboBox* combo, long long value)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).isValid() && combo->itemData(i).toLongLong() == value) {
            combo->setCurrentIndex(i);
            return;
        }
    combo->setCurrentIndex(-1);
}
