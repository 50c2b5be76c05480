/*
 * Collects a device's model, connection method, address, group and login in one form, either to
 * add a device or to change the name and login of an existing one. The model decides which methods
 * are offered, and the method decides the address caption and whether the port row shows.
 * SetDeviceInfo chooses between the two modes through m_mode, and slo_AddDevice, behind both save
 * buttons, checks the input, fills m_record and branches on that mode. Devices of method
 * ADD_METHOD_P2P_V6 leave as posted cloud requests; the others go through AddDevice or
 * UpdateDevice of m_env. Refused input shows one hint and keeps the dialog open.
 */
#include "pages/devices/deviceadddialog.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "core/innermsgcodecs.h"
#include "data/datahelpers.h"
#include "data/organizationdata.h"
#include "logic/deviceref.h"
#include "pages/devices/devicecombos.h"
#include "pages/devices/devicerules.h"
#include "widgets/formrows.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstring>
#include <iterator>

namespace {
// Sizes in bytes, terminator included, taken from the record itself so that the limits follow any
// change of its fields. The login size is measured on UserName and applied to the password too.
constexpr int kNameField = sizeof(DEVICE_INFO::DevName);
constexpr int kAddressField = sizeof(DEVICE_INFO::Adress);
constexpr int kLoginField = sizeof(DEVICE_INFO::UserName);

QString Tr(const QString& key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

QLabel* Caption(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumHeight(23);
    return l;
}

template <class W>
W* Input(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setMinimumHeight(23);
    return w;
}
} // namespace

// Builds in a fixed order: widgets first, then the rows that hold them, then texts and list
// entries, and the signal connections last. The slots use m_rows and the combo boxes, so those
// must exist before any slot can run.
CDeviceAddDialog::CDeviceAddDialog(QWidget* parent, CDevicesEnv env)
    : CTitleDialog(parent, true), m_env(std::move(env)), m_ctx(CAppContext::GetInstance())
{
    QWidget* form = AddContentForm(QStringLiteral("CDeviceAddDialogClass"), QSize(468, 335),
                                   QStringLiteral("verticalLayout"));
    auto* outer = new QVBoxLayout(form);
    outer->setContentsMargins(30, 10, 30, 10);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    outer->addLayout(grid);

    auto* labDeviceName = Caption(form, "labDeviceName");
    auto* labModel = Caption(form, "labModel");
    auto* labMethodAdd = Caption(form, "labMethodAdd");
    auto* labType = Caption(form, "labType");
    labIPDomain = Caption(form, "labIPDomain");
    labPort = Caption(form, "labPort");
    auto* labGroup = Caption(form, "labGroup");
    auto* labUserName = Caption(form, "labUserName");
    auto* labPassword = Caption(form, "labPassword");
    lineDeviceName = Input<QLineEdit>(form, "lineDeviceName");
    lineIPDomain = Input<QLineEdit>(form, "lineIPDomain");
    linePort = Input<QLineEdit>(form, "linePort");
    lineUserName = Input<QLineEdit>(form, "lineUserName");
    linePassword = Input<QLineEdit>(form, "linePassword");
    linePassword->setEchoMode(QLineEdit::Password);
    // Texts must fit their fields with the terminator; the byte check on save covers the rest.
    lineDeviceName->setMaxLength(kNameField - 1);
    lineIPDomain->setMaxLength(kAddressField - 1);
    lineUserName->setMaxLength(kLoginField - 1);
    linePassword->setMaxLength(kLoginField - 1);
    // Limits typing to five digits but not the value: 70000 can be entered, and so can nothing at
    // all. The number itself is judged by ParsePort when the form is saved.
    linePort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), linePort));
    cmbModel = Input<QComboBox>(form, "cmbModel");
    cmbMethod = Input<QComboBox>(form, "cmbMethod");
    cmbType = Input<QComboBox>(form, "cmbType");
    cmbGroup = Input<QComboBox>(form, "cmbGroup");
    for (QComboBox* c : {cmbModel, cmbMethod, cmbType, cmbGroup})
        CDeviceCombos::Prepare(c);
    labHintDName = CFormRows::Message(form, QStringLiteral("labHintDName"));
    labHintIPName = CFormRows::Message(form, QStringLiteral("labHintIPName"));
    labHintPort = CFormRows::Message(form, QStringLiteral("labHintPort"));
    labHintUName = CFormRows::Message(form, QStringLiteral("labHintUName"));

    // Every row at one pitch, the hints' rooms kept: a refusal moves no field from under the
    // operator's pointer, and no row stands apart from the others.
    m_rows = std::make_unique<CFormRows>(grid);
    m_rows->AddRow(labDeviceName, lineDeviceName, labHintDName);
    m_rows->AddRow(labModel, cmbModel);
    m_rows->AddRow(labMethodAdd, cmbMethod);
    m_rows->AddRow(labType, cmbType);
    m_rows->AddRow(labIPDomain, lineIPDomain, labHintIPName);
    m_rows->AddRow(labPort, linePort, labHintPort);
    m_rows->AddRow(labGroup, cmbGroup);
    m_rows->AddRow(labUserName, lineUserName, labHintUName);
    // This row has no hint label, which is why a password that is too long is reported under the
    // user name.
    m_rows->AddRow(labPassword, linePassword);
    m_rows->Finish();
    outer->addStretch();

    btnSaveContinue = new QPushButton(form);
    btnSaveContinue->setObjectName(QStringLiteral("btnSaveContinue"));
    btnSaveContinue->setFixedSize(131, 23);
    btnadd = new QPushButton(form);
    btnadd->setObjectName(QStringLiteral("btnadd"));
    btnadd->setFixedSize(75, 23);
    btnCancel = new QPushButton(form);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFixedSize(75, 23);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSaveContinue);
    buttons->addWidget(btnadd);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);

    SetTitle(Tr(QStringLiteral(LANG_KEY("Device.ManualAdd"))));
    btnSaveContinue->setText(Tr(QStringLiteral(LANG_KEY("Device.Save and Continue"))));
    btnadd->setText(Tr(QStringLiteral(LANG_KEY("Device.Add"))));
    btnCancel->setText(Tr(QStringLiteral(LANG_KEY("Device.Cancel"))));
    labDeviceName->setText(Tr(QStringLiteral(LANG_KEY("Device.Decice Name:"))));
    labMethodAdd->setText(Tr(QStringLiteral(LANG_KEY("Device.Method to add:"))));

    // Model number 0 stands in until a model is chosen, the same fallback slo_cmbModel_changed
    // uses for an entry without data.
    FillMethods(0);

    COrganizationData* store = m_env.Store();
    SDK_INFO sdk;
    // The store walks its list with a first/next pair; 0 means sdk was filled, anything else ends
    // the loop. SdkNo travels as the item's data and comes back as DevFac on saving.
    for (int r = store->GetFirstSdkInfo(&sdk); r == 0; r = store->GetNextSdkInfo(&sdk))
        CDeviceCombos::AddItem(cmbModel, Tr(QString::fromUtf8(sdk.Info, int(strnlen(sdk.Info, sizeof sdk.Info)))),
                               sdk.SdkNo);
    // With no models in the store nothing is selected, and saving then records model 0.
    cmbModel->setCurrentIndex(cmbModel->count() > 0 ? 0 : -1);

    CDeviceCombos::AddItem(cmbType, Tr(QStringLiteral(LANG_KEY("Device.DVR"))), int(DEVICE_TYPE_DVR));
    CDeviceCombos::AddItem(cmbType, Tr(QStringLiteral(LANG_KEY("Device.IPC"))), int(DEVICE_TYPE_IPC));
    CDeviceCombos::AddItem(cmbType, Tr(QStringLiteral(LANG_KEY("Device.NVR"))), int(DEVICE_TYPE_NVR));
    cmbType->setCurrentIndex(0);
    labModel->setText(Tr(QStringLiteral(LANG_KEY("Device.Model"))));
    labType->setText(Tr(QStringLiteral(LANG_KEY("Device.Type"))));
    labIPDomain->setText(Tr(QStringLiteral(LANG_KEY("Device.IP/Domain Name:"))));
    labPort->setText(Tr(QStringLiteral(LANG_KEY("Device.Port:"))));
    labGroup->setText(Tr(QStringLiteral(LANG_KEY("Device.Group name:"))));
    // Carries no data on purpose of the lookup below: slo_AddDevice reads an invalid value as
    // group 0.
    CDeviceCombos::AddItem(cmbGroup, Tr(QStringLiteral(LANG_KEY("Device.Default Group"))), QVariant());
    labUserName->setText(Tr(QStringLiteral(LANG_KEY("Device.User Name:"))));
    labPassword->setText(Tr(QStringLiteral(LANG_KEY("Device.Password:"))));

    ShowHintLabel(0);
    // Needs the fields, the group list and the hint labels in place, since ResetForm touches them
    // all.
    if (m_ctx->bAutoFill)
        ResetForm();
    // The keyboard walks the fields in the order they are shown.
    QWidget* order[] = {lineDeviceName, cmbModel,     cmbMethod,    cmbType,         lineIPDomain, linePort,
                        cmbGroup,       lineUserName, linePassword, btnSaveContinue, btnadd,       btnCancel};
    // setTabOrder links one pair at a time, so the twelve widgets take eleven calls, each starting
    // where the last one ended.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Connected after the lists are filled, so the entries added above do not run the slots. Both
    // save buttons share one slot, which tells them apart by its sender.
    connect(btnadd, &QPushButton::clicked, this, &CDeviceAddDialog::slo_AddDevice);
    connect(btnSaveContinue, &QPushButton::clicked, this, &CDeviceAddDialog::slo_AddDevice);
    connect(btnCancel, &QPushButton::clicked, this, &CDeviceAddDialog::btnCancel_click);
    connect(cmbMethod, qOverload<int>(&QComboBox::currentIndexChanged), this, &CDeviceAddDialog::slo_cmbMethod_changed);
    connect(cmbModel, qOverload<int>(&QComboBox::currentIndexChanged), this, &CDeviceAddDialog::slo_cmbModel_changed);
}

// Defined here because destroying m_rows needs the complete CFormRows type, which this file
// includes.
CDeviceAddDialog::~CDeviceAddDialog() = default;

QSize CDeviceAddDialog::OpeningSize() const
{
    // As tall as the rows and buttons need: no empty band above the buttons.
    return QSize(468, sizeHint().height());
}

// Rebuilds the method list for a model and selects its first entry, so an earlier choice of method
// is lost. Once the slots are connected, the index changes made here also run
// slo_cmbMethod_changed, which brings the port row and the address caption in line with the new
// list.
void CDeviceAddDialog::FillMethods(int sdkNo)
{
    cmbMethod->clear();
    const auto methods = CDeviceRules::MethodsFor(sdkNo, m_ctx->nP2p, m_ctx->bDisablezucloud, m_ctx->bDisablekocloud,
                                                  CDevicesEnv::NuvoLoggedIn());
    for (const CDeviceRules::Method& m : methods)
        CDeviceCombos::AddItem(cmbMethod, Tr(m.key), m.code);
    cmbMethod->setCurrentIndex(0);
}

// An index of -1, as after clearing the list, yields invalid data and falls back to model 0.
void CDeviceAddDialog::slo_cmbModel_changed(int index)
{
    const QVariant data = cmbModel->itemData(index);
    FillMethods(data.isValid() ? data.toInt() : 0);
}

// Fits the form to the chosen method. PortShownFor answers 1 to show the port row and 0 to hide
// it; a negative answer leaves the row as it is, just as an empty address key leaves the caption.
void CDeviceAddDialog::slo_cmbMethod_changed(int index)
{
    const QVariant data = cmbMethod->itemData(index);
    const int method = data.isValid() ? data.toInt() : 0;
    const int shown = CDeviceRules::PortShownFor(method);
    // A method without a port takes the port's row away, not just its field.
    if (shown >= 0)
        m_rows->SetRowVisible(linePort, shown == 1);
    const QString key = CDeviceRules::AddressKeyFor(method);
    if (!key.isEmpty())
        labIPDomain->setText(Tr(key));
}

void CDeviceAddDialog::FillGroupCombo(int orgId, QComboBox* combo, bool clear)
{
    CDeviceCombos::FillGroups(m_env.Store(), orgId, combo, clear);
}

// Hides all four hints and then shows the one asked for, so two never stand together. The numbers
// follow the array: 1 name, 2 address, 3 port, 4 user name; 0 clears them all.
void CDeviceAddDialog::ShowHintLabel(int which)
{
    QLabel* hints[] = {labHintDName, labHintIPName, labHintPort, labHintUName};
    for (QLabel* h : hints)
        h->hide();
    if (which >= 1 && which <= 4)
        hints[which - 1]->show();
}

// Returns name, address and group to their start and fills port and login from the configured
// defaults. Model, method and type are left alone, which suits entering several similar devices in
// a row.
void CDeviceAddDialog::ResetForm()
{
    lineDeviceName->clear();
    lineIPDomain->clear();
    if (cmbGroup->count() > 0)
        cmbGroup->setCurrentIndex(0);
    linePort->setText(m_ctx->strDevicePort);
    lineUserName->setText(m_ctx->strDeviceUserName);
    linePassword->setText(m_ctx->strDevicePassWord);
    ShowHintLabel(0);
}

void CDeviceAddDialog::SelectDeviceType(int type)
{
    CDeviceCombos::SelectData(cmbType, type);
}

// Prepares the form for adding when device is null (m_mode 1), or for editing that device (m_mode
// 0). In edit mode m_record receives the device's values, and its ID later finds the stored record
// again.
void CDeviceAddDialog::SetDeviceInfo(int groupId, const DEVICE_INFO* device)
{
    m_groupId = groupId;
    cmbGroup->setEditable(false);
    FillGroupCombo(groupId, cmbGroup, true);
    if (!device) {
        m_mode = 1;
        SetTitle(Tr(QStringLiteral(LANG_KEY("Device.ManualAdd"))));
        return;
    }
    btnSaveContinue->hide();
    btnadd->setText(Tr(QStringLiteral(LANG_KEY("Device.Save"))));
    m_mode = 0;
    SetTitle(Tr(QStringLiteral(LANG_KEY("Device.Modify"))));
    m_record.Assign(*device);

    // The model goes first: its change refills the method list and selects the first entry, which
    // would undo a method selected earlier.
    CDeviceCombos::SelectData(cmbModel, m_record.DevFac);
    CDeviceCombos::SelectData(cmbMethod, m_record.bIp);
    // Selecting an entry that is already current emits no signal, so the caption cannot be left to
    // slo_cmbMethod_changed.
    const QString key = CDeviceRules::AddressKeyFor(m_record.bIp);
    if (!key.isEmpty())
        labIPDomain->setText(Tr(key));

    // Bounded by the field size, so a text that fills its field without a terminator is not read
    // past its end.
    auto text = [](const char* field, size_t size) { return QString::fromUtf8(field, int(strnlen(field, size))); };
    const QString address = text(m_record.Adress, sizeof m_record.Adress);
    const QString name = text(m_record.DevName, sizeof m_record.DevName);
    lineIPDomain->setText(address);
    linePort->setText(QString::number(quint32(m_record.Port)));
    // A device without a name is offered its address, which becomes its name if the operator
    // saves.
    lineDeviceName->setText(name.isEmpty() ? address : name);
    lineUserName->setText(text(m_record.UserName, sizeof m_record.UserName));
    linePassword->setText(text(m_record.PassWord, sizeof m_record.PassWord));
    SelectDeviceType(m_record.DevType);
    // What stays open is name, user name and password, the three fields slo_AddDevice rewrites in
    // an existing record. The list type is spelled out because the pointers are of different
    // classes.
    for (QWidget* w : std::initializer_list<QWidget*>{cmbMethod, cmbModel, cmbGroup, lineIPDomain, linePort, cmbType})
        w->setEnabled(false);
    CDeviceCombos::SelectGroup(m_env.Store(), cmbGroup, m_record.OrgID);
}

// Sets the text and shows the hint. The label and the number must name the same hint, since
// ShowHintLabel goes by the number alone. Returning void lets callers refuse and leave in one
// statement.
void CDeviceAddDialog::Refuse(QLabel* hint, int which, const QString& key)
{
    hint->setText(Tr(key));
    ShowHintLabel(which);
}

// Sends a cloud id and a device name as UTF-8 with the given request code. The result of Post is
// not looked at, so callers learn nothing here about the outcome.
void CDeviceAddDialog::PostCloudRequest(int code, const QString& cloudId, const QString& name)
{
    InnerMsgCodec::CloudRequest request;
    request.code = code;
    request.first = cloudId.toUtf8();
    request.second = name.toUtf8();
    Inner_Msg_t msg = InnerMsgCodec::Encode(request);
    m_env.Post(msg);
}

void CDeviceAddDialog::btnCancel_click()
{
    reject();
}

// Checks run first and change nothing in m_record; then name and login are copied in, and the edit
// branch or the add branch finishes. The edit branch always returns on its own, so everything
// after it concerns a new device.
void CDeviceAddDialog::slo_AddDevice()
{
    QObject* from = sender();
    // Blanks, line breaks and direction controls alone are no name.
    const QString name = CDeviceRules::CleanName(lineDeviceName->text());
    if (name.isEmpty())
        return Refuse(labHintDName, 1, QStringLiteral(LANG_KEY("Device.Place input a Device Name.")));
    if (lineIPDomain->text().isEmpty())
        return Refuse(labHintIPName, 2,
                      QStringLiteral(LANG_KEY("Device.IP/Domain Name or Cloud ID can not be to empty!")));
    if (lineUserName->text().isEmpty())
        return Refuse(labHintUName, 4, QStringLiteral(LANG_KEY("Device.Place input a User Name.")));

    // The name is tidied (above); the user name and the password stay exactly as typed, since the
    // device compares them byte for byte.
    const QString address = lineIPDomain->text().simplified();
    const QString userName = lineUserName->text();
    const QString password = linePassword->text();
    const QVariant methodData = cmbMethod->currentData();
    // An existing device keeps its stored method: the list depends on settings and on a cloud
    // login, so it need not contain that method.
    const int method = m_mode == 1 ? (methodData.isValid() ? methodData.toInt() : 0) : m_record.bIp;
    // These two methods need a valid host and a port; for the others both checks are skipped and
    // the port is stored as 0.
    const bool byAddress = method == ADD_METHOD_IP || method == ADD_METHOD_DOMAIN;
    int port = 0;
    if (m_mode == 1 && byAddress) {
        // Blanks alone pass the empty check above, but simplified() leaves nothing of them, so
        // emptiness is tested again.
        if (address.isEmpty() || !CDeviceRules::FitsField(address, kAddressField)
            || !CDeviceRules::IsAddressOrHostName(address))
            return Refuse(labHintIPName, 2, QStringLiteral(LANG_KEY("Device.DomainName or Ip address error")));
        if (linePort->text().isEmpty())
            return Refuse(labHintPort, 3, QStringLiteral(LANG_KEY("Device.Device port can not be to empty!")));
        port = CDeviceRules::ParsePort(linePort->text());
        if (port < 0)
            return Refuse(labHintPort, 3,
                          QStringLiteral(LANG_KEY("Device.The port must be a number from 1 to 65535.")));
    }
    // Repeated outside the block because edits and cloud ids have not been through it.
    if (!CDeviceRules::FitsField(address, kAddressField))
        return Refuse(labHintIPName, 2, QStringLiteral(LANG_KEY("Device.The address is too long.")));
    // The input limit counts characters, the field holds bytes: twenty Chinese characters take 60
    // bytes in UTF-8, plus the terminator.
    if (!CDeviceRules::FitsField(name, kNameField))
        return Refuse(labHintDName, 1, QStringLiteral(LANG_KEY("Device.The name is too long.")));
    if (!CDeviceRules::FitsField(userName, kLoginField) || !CDeviceRules::FitsField(password, kLoginField))
        return Refuse(labHintUName, 4, QStringLiteral(LANG_KEY("Device.The user name or the password is too long.")));

    DEVICE_INFO before;
    if (m_mode == 0) {
        CDeviceRef stored(m_env.Store()->GetDevice(m_record.ID));
        // Deleted while the dialog was open: nothing to change.
        if (!stored)
            return;
        // Taken afresh from the store, because the device may have changed since the dialog
        // opened; saving the older copy would undo that. The second copy keeps the stored values
        // for the comparison below. The reference ends with this block, before any modal question
        // is shown.
        m_record.Assign(*stored.get());
        before.Assign(*stored.get());
    }

    // Cleared over their whole length, so no rest of a longer earlier text, an old password for
    // instance, stays behind the new one.
    std::memset(m_record.DevName, 0, sizeof m_record.DevName);
    std::memset(m_record.UserName, 0, sizeof m_record.UserName);
    std::memset(m_record.PassWord, 0, sizeof m_record.PassWord);
    DataHelpers::CopyText(m_record.DevName, name.toUtf8().constData());
    DataHelpers::CopyText(m_record.UserName, userName.toUtf8().constData());
    DataHelpers::CopyText(m_record.PassWord, password.toUtf8().constData());

    if (m_mode == 0) {
        // The edit leaves as a cloud request holding the stored address and the new name;
        // UpdateDevice is not called on this path.
        if (m_record.bIp == ADD_METHOD_P2P_V6) {
            PostCloudRequest(InnerMsgCode::kCloudEditDevice,
                             QString::fromUtf8(m_record.Adress, int(strnlen(m_record.Adress, sizeof m_record.Adress))),
                             name);
            accept();
            return;
        }
        // A logged-in device whose login changes is logged out and in again: what runs on it ends,
        // so the operator is asked as for a log out. A change of the name alone asks nothing.
        const bool logsInAgain = before.LoginHandle != 0 && COrganizationData::CompareDeviceInfo(m_record, before) != 0;
        // Asked before UpdateDevice, so a refusal leaves the stored device untouched and the
        // dialog open. With LoginHandle 0 and a new password there is no question; with
        // LoginHandle 57 and a new password there is.
        if (logsInAgain
            && !m_env.AskEndingWork({m_record.ID},
                                    Tr(QStringLiteral(LANG_KEY("Device.Saving logs %1 out and in again. Save?")))
                                        .arg(COrganizationData::DeviceTitle(before)),
                                    false, true))
            return;
        const QString key = CDeviceRules::EditLogKey(m_record.bIp);
        const QString storedAddress = QString::fromUtf8(m_record.Adress,
                                                        int(strnlen(m_record.Adress, sizeof m_record.Adress)));
        const int result = m_env.UpdateDevice(m_record, key.isEmpty() ? QString() : Tr(key) + storedAddress);
        // Done after a successful update only: when saving fails, the work running on the device
        // goes on.
        if (result == 0 && logsInAgain)
            m_env.EndWorkForNewLogin(m_record.ID);
        // -1 reports a name already in use; any other value but 0 means the change was not saved.
        // Both leave the dialog open for another try.
        if (result == -1)
            return Refuse(labHintIPName, 2,
                          QStringLiteral(LANG_KEY("Device.The device name has been used by other device!")));
        if (result != 0)
            return Refuse(labHintDName, 1,
                          QStringLiteral(LANG_KEY("Device.The change could not be saved to the device list.")));
        accept();
        return;
    }

    // From here on the fields that an edit leaves alone are filled as well: address, port, type,
    // model, method and group.
    std::memset(m_record.Adress, 0, sizeof m_record.Adress);
    DataHelpers::CopyText(m_record.Adress, address.toUtf8().constData());
    // Cloud devices are reached through their id; the hidden port field is not theirs.
    m_record.Port = byAddress ? port : 0;
    const QVariant type = cmbType->currentData();
    m_record.DevType = type.isValid() ? type.toInt() : 0;
    const QVariant sdk = cmbModel->currentData();
    m_record.DevFac = sdk.isValid() ? sdk.toInt() : 0;
    m_record.bIp = method;
    // The default group has no data and so becomes 0.
    const QVariant group = cmbGroup->currentData();
    m_record.OrgID = group.isValid() ? int(group.toLongLong()) : 0;

    // Like the edit above, this posts the request and closes without calling AddDevice.
    if (method == ADD_METHOD_P2P_V6) {
        PostCloudRequest(InnerMsgCode::kCloudAddDevice, address, name);
        accept();
        return;
    }
    // m_record is used again after btnSaveContinue, so each new device starts without an ID.
    m_record.ID = 0;
    const QString key = CDeviceRules::AddLogKey(method);
    const int added = m_env.AddDevice(m_record, key.isEmpty() ? QString() : Tr(key) + address);
    if (added == -1)
        return Refuse(labHintIPName, 2,
                      QStringLiteral(LANG_KEY("Device.The device name or the devIp or the devmac has already exist!")));
    // Added but not yet in data.xml: the main window says that instead.
    if (added == 0)
        m_env.Notice(QStringLiteral(LANG_KEY("Device.These selected devices have been added successfully.")));

    // Reached for every result but -1, so a device that was added but not yet written to data.xml
    // also clears or closes the form.
    if (from == btnSaveContinue)
        ResetForm();
    else
        accept();
}
