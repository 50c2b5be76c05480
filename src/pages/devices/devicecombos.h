#pragma once

class COrganizationData;
class QComboBox;
class QIcon;
class QString;
class QVariant;

// The combo lists of the device dialogs: every item carries a transparent 1x24 picture so that
// every row of the list is 24 pixels high, and the group list is the organisation tree.
class CDeviceCombos
{
public:
    static void Prepare(QComboBox* combo);
    static void AddItem(QComboBox* combo, const QString& text, const QVariant& data);
    // The organisation of the id and everything below it in depth-first pre-order: its stored
    // name as text and its id as data; the cloud groups left out. clear: empty the combo first.
    static void FillGroups(COrganizationData* store, int orgId, QComboBox* combo, bool clear);
    // Selects the group; one the list leaves out (a cloud group) is added to show it.
    static void SelectGroup(COrganizationData* store, QComboBox* combo, int orgId);
    // Selects the item whose data equals value; no item selected when none does.
    static void SelectData(QComboBox* combo, long long value);

private:
    static const QIcon& Spacer();
};
