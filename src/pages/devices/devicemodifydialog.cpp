/*
 * Lets the operator change the address, mask, gateway and port of a device found by a search, and
 * prepares the new settings in two forms: m_text holds them as text, m_common as raw bytes.
 * FillFromSearchResult has to run before the dialog is shown, because it fills the edit fields and
 * both records from the search answer. Ok checks each value, asks for confirmation and only then
 * writes the same four settings into both records. Until that moment the records hold what the
 * search delivered, and nothing is sent to the device from here.
 */
#include "pages/devices/devicemodifydialog.h"

#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "data/runtimetypes.h"
#include "pages/devices/devicerules.h"
#include "widgets/formrows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <array>
#include <cstring>

namespace {
QString Tr(const QString& key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

// Bounded, terminated copy into a text field of the record, cut on a character boundary.
void PutText(uint8_t* record, int pos, int size, const QByteArray& utf8)
{
    // At most size - 1 bytes are kept. With a size of 5, "abcé" has 5 bytes, so n starts at 4; the
    // byte there continues the "é", n drops to 3 and "abc" remains.
    int n = qMin<int>(int(utf8.size()), size - 1);
    while (n > 0 && n < utf8.size() && (uchar(utf8[n]) & 0xC0) == 0x80)
        --n;
    // Clearing the whole field provides the terminator and removes the rest of a longer earlier
    // text. The caller must make sure that pos + size lies inside the record.
    std::memset(record + pos, 0, size_t(size));
    std::memcpy(record + pos, utf8.constData(), size_t(n));
}

// Copied bytewise because pos need not be aligned for an int32_t. The bytes keep the order of the
// machine.
void PutInt(uint8_t* record, int pos, int32_t v)
{
    std::memcpy(record + pos, &v, sizeof v);
}
} // namespace

CDeviceModifyDialog::CDeviceModifyDialog(QWidget* parent, CDevicesEnv env)
    : CTitleDialog(parent, true), m_env(std::move(env))
{
    QWidget* form = AddContentForm(QStringLiteral("CDeviceModifyDialog"), QSize(300, 300),
                                   QStringLiteral("verticalLayout"));
    auto* outer = new QVBoxLayout(form);
    outer->setSpacing(6);
    outer->setContentsMargins(11, 11, 11, 11);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    auto label = [form](const char* name, const char* key) {
        auto* l = new QLabel(Tr(QString::fromLatin1(key)), form);
        l->setObjectName(QString::fromLatin1(name));
        l->setMinimumHeight(23);
        return l;
    };
    auto edit = [form](const char* name) {
        auto* e = new QLineEdit(form);
        e->setObjectName(QString::fromLatin1(name));
        e->setFixedSize(130, 23);
        return e;
    };
    auto hint = [form](const char* name) { return CFormRows::Message(form, QString::fromLatin1(name)); };
    lineUsername = edit("lineUsername");
    linePassword = edit("linePassword");
    linePassword->setEchoMode(QLineEdit::Password);
    lineNewIP = edit("lineNewIP");
    lineSubMask = edit("lineSubMask");
    lineGateWay = edit("lineGateWay");
    linePort = edit("linePort");
    const auto dotted = QRegularExpression(QStringLiteral("[0-9.]{0,15}"));
    for (QLineEdit* e : {lineNewIP, lineSubMask, lineGateWay})
        e->setValidator(new QRegularExpressionValidator(dotted, e));
    // Five digits still allow 99999; the upper limit is enforced by ParsePort on Ok.
    linePort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), linePort));
    labHintUsername = hint("labHintUsername");
    labHintIP = hint("labHintIP");
    labHintMask = hint("labHintMask");
    labHintGateWay = hint("labHintGateWay");
    labHintPort = hint("labHintPort");
    // Every row at one pitch with its message's room kept, so the rows stand evenly and a refusal
    // moves nothing.
    CFormRows rows(grid);
    rows.AddRow(label("labUsername", LANG_KEY("Device.Username:")), lineUsername, labHintUsername);
    // The only row without a message label, as no check in this dialog refuses a password.
    rows.AddRow(label("labPassword", LANG_KEY("Device.Password:")), linePassword);
    rows.AddRow(label("labNewIP", LANG_KEY("Device.New IP:")), lineNewIP, labHintIP);
    rows.AddRow(label("labSubMask", LANG_KEY("Device.SubMask:")), lineSubMask, labHintMask);
    rows.AddRow(label("labGateWay", LANG_KEY("Device.GateWay:")), lineGateWay, labHintGateWay);
    rows.AddRow(label("labPort", LANG_KEY("Device.Port:")), linePort, labHintPort);
    rows.Finish();
    outer->addStretch();
    btnOk = new QPushButton(Tr(QStringLiteral(LANG_KEY("Device.Ok"))), form);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setFixedSize(75, 23);
    btnCancel = new QPushButton(Tr(QStringLiteral(LANG_KEY("Device.Cancel"))), form);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFixedSize(75, 23);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);

    SetTitle(Tr(QStringLiteral(LANG_KEY("Device.Modify Device IP"))));
    CAppContext* ctx = CAppContext::GetInstance();
    // Enters the stored default login as a starting value that can be edited.
    if (ctx->bAutoFill) {
        lineUsername->setText(ctx->strDeviceUserName);
        linePassword->setText(ctx->strDevicePassWord);
    }
    // As tall as the rows and the buttons need.
    resize(300, sizeHint().height());
    connect(btnOk, &QPushButton::clicked, this, &CDeviceModifyDialog::btnOk_click);
    connect(btnCancel, &QPushButton::clicked, this, &CDeviceModifyDialog::btnCancel_click);
}

CDeviceModifyDialog::~CDeviceModifyDialog() = default;

// Can be called again for another device: both records and the four network fields are overwritten
// completely, while user name and password stay as they are.
void CDeviceModifyDialog::FillFromSearchResult(const SEARCH_DEVICE_RESULT& r)
{
    // Answers come from the network: never read past a field.
    const QByteArray address(r.Address, int(strnlen(r.Address, sizeof r.Address)));
    // Clears the whole record first, so mask and gateway are empty in it until Ok writes them.
    std::memset(&m_text, 0, sizeof m_text);
    PutText(m_text.Bytes, kTextAddress, kTextField, address);
    PutInt(m_text.Bytes, kTextPort, r.Port);
    lineNewIP->setText(QString::fromUtf8(address));
    linePort->setText(QString::number(r.Port));
    // The search answer carries mask and gateway as raw bytes in its network block, at the same
    // offsets that btnOk_click later writes to.
    lineSubMask->setText(CDeviceRules::DottedText(r.NetConfig + kCommonMask));
    lineGateWay->setText(CDeviceRules::DottedText(r.NetConfig + kCommonGateway));
    static_assert(sizeof m_common.Bytes == sizeof r.NetConfig, "network block");
    // The block is taken over whole. Ok replaces only address, mask, gateway and port, so
    // everything else in it stays as the device reported it.
    std::memcpy(m_common.Bytes, r.NetConfig, sizeof m_common.Bytes);
}

// Hides the four network messages before showing the new one, so a message from an earlier attempt
// does not remain beside it. The caller must return afterwards, which the "return Refuse(...)"
// form does in one step.
void CDeviceModifyDialog::Refuse(QLabel* hint, const QString& key)
{
    for (QLabel* h : {labHintIP, labHintMask, labHintGateWay, labHintPort})
        h->hide();
    hint->setText(Tr(key));
    hint->show();
}

void CDeviceModifyDialog::btnOk_click()
{
    // Empty fields are handled first so that they get their own message instead of the one about a
    // wrong format. The first fault found ends the check.
    if (lineNewIP->text().isEmpty())
        return Refuse(labHintIP, QStringLiteral(LANG_KEY("Device.IP name can not be empty!")));
    if (lineSubMask->text().isEmpty())
        return Refuse(labHintMask, QStringLiteral(LANG_KEY("Device.SubMask name can not be empty!")));
    if (lineGateWay->text().isEmpty())
        return Refuse(labHintGateWay, QStringLiteral(LANG_KEY("Device.GateWay name can not be empty!")));
    if (linePort->text().isEmpty())
        return Refuse(labHintPort, QStringLiteral(LANG_KEY("Device.Port can not be empty!")));

    // Settings that would leave the device unreachable are refused before anything is sent.
    std::array<uint8_t, 4> address{}, mask{}, gateway{};
    if (!CDeviceRules::ParseIPv4(lineNewIP->text(), &address))
        return Refuse(labHintIP, QStringLiteral(LANG_KEY("Device.Enter an IPv4 address such as 192.168.1.20.")));
    if (!CDeviceRules::ParseIPv4(lineSubMask->text(), &mask) || !CDeviceRules::IsMask(mask))
        return Refuse(labHintMask, QStringLiteral(LANG_KEY("Device.Enter a subnet mask such as 255.255.255.0.")));
    if (!CDeviceRules::ParseIPv4(lineGateWay->text(), &gateway) || !CDeviceRules::GatewayFits(address, mask, gateway))
        return Refuse(labHintGateWay, QStringLiteral(LANG_KEY("Device.The gateway must lie in the device's subnet.")));
    const int port = CDeviceRules::ParsePort(linePort->text());
    // A negative result means that the text is not a usable port.
    if (port < 0)
        return Refuse(labHintPort, QStringLiteral(LANG_KEY("Device.The port must be a number from 1 to 65535.")));
    for (QLabel* h : {labHintIP, labHintMask, labHintGateWay, labHintPort})
        h->hide();
    // Asked last, when the values are known to be acceptable. Declining leaves the dialog open
    // with the entries in place and both records untouched.
    if (!m_env.Ask(QStringLiteral(LANG_KEY("Device.The device will change its network settings. Continue?"))))
        return;

    // Both records must describe the same settings: a field added to one of them here needs its
    // counterpart in the other.
    PutText(m_text.Bytes, kTextAddress, kTextField, lineNewIP->text().toUtf8());
    PutText(m_text.Bytes, kTextMask, kTextField, lineSubMask->text().toUtf8());
    PutText(m_text.Bytes, kTextGateway, kTextField, lineGateWay->text().toUtf8());
    PutInt(m_text.Bytes, kTextPort, port);
    // Four bytes each, in the order ParseIPv4 delivers them, with no text conversion.
    std::memcpy(m_common.Bytes + kCommonAddress, address.data(), 4);
    std::memcpy(m_common.Bytes + kCommonMask, mask.data(), 4);
    std::memcpy(m_common.Bytes + kCommonGateway, gateway.data(), 4);
    PutInt(m_common.Bytes, kCommonPort, port);
    accept();
}

// Leaves both records as FillFromSearchResult set them.
void CDeviceModifyDialog::btnCancel_click()
{
    reject();
}
