/*
 * Edits the address texts and port held in one fixed block of the device's configuration. The base
 * screen fetches the block and hands it to Show, which decodes it into the controls; on a save it
 * hands a freshly read block to Fill. Fill checks the texts with Quad, through IsIPv4 and IsMask,
 * and overlays its fields on that block only when all of them pass.
 */
#include "setwise/setwisenetwork.h"

#include "setwise/setwiselink.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QStringList>

namespace {

// The device's network block (112 bytes): texts of at most 19 bytes and a terminator.
struct NetBlock
{
    char ip[20];
    char mask[20];
    char gateway[20];
    uint8_t reserved[32];
    int32_t port;
    uint8_t rest[16];
};
static_assert(sizeof(NetBlock) == 112, "network block");

QString FieldText(const char* field, int size)
{
    // The length is bounded by the field, so a text that fills all 20 bytes without a terminator
    // is still read within it.
    return QString::fromLatin1(field, int(qstrnlen(field, size_t(size))));
}

void SetField(char* field, int size, const QString& text)
{
    std::memset(field, 0, size_t(size));
    // One byte is held back, so the zero from the memset always ends the text.
    const QByteArray bytes = text.toLatin1().left(size - 1);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

bool Quad(const QString& text, quint32* value)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 v = 0;
    for (const QString& p : parts) {
        bool ok = false;
        const int n = p.toInt(&ok);
        if (p.isEmpty() || p.size() > 3 || !ok || n < 0 || n > 255 || p.contains(QLatin1Char('+')))
            return false;
        v = (v << 8) | quint32(n);
    }
    *value = v;
    return true;
}

} // namespace

CSetwiseNetwork::CSetwiseNetwork(CSetwiseLink* link, QWidget* parent)
    : CSetwiseScreen(link, SETWISE_NETWORK, false, QStringLiteral("Network"), parent)
{
    lineIp = new QLineEdit(this);
    lineIp->setObjectName(QStringLiteral("lineNetIp"));
    lineMask = new QLineEdit(this);
    lineMask->setObjectName(QStringLiteral("lineNetMask"));
    lineGateway = new QLineEdit(this);
    lineGateway->setObjectName(QStringLiteral("lineNetGateway"));
    for (QLineEdit* e : {lineIp, lineMask, lineGateway})
        e->setMaxLength(15);
    spinPort = new QSpinBox(this);
    spinPort->setObjectName(QStringLiteral("spinNetPort"));
    spinPort->setRange(1, 65535);
    AddRow("Setwise.IP address:", lineIp);
    AddRow("Setwise.Subnet mask:", lineMask);
    AddRow("Setwise.Gateway:", lineGateway);
    AddRow("Setwise.Port:", spinPort);
    FinishForm();
}

bool CSetwiseNetwork::IsIPv4(const QString& text)
{
    quint32 v = 0;
    return Quad(text, &v);
}

bool CSetwiseNetwork::IsMask(const QString& text)
{
    quint32 v = 0;
    if (!Quad(text, &v) || v == 0)
        return false;
    const quint32 inverted = ~v;
    return (inverted & (inverted + 1)) == 0; // the zeros are one run at the end
}

void CSetwiseNetwork::Show(const QByteArray& block)
{
    const NetBlock net = CSetwiseLink::Read<NetBlock>(block);
    lineIp->setText(FieldText(net.ip, sizeof net.ip));
    lineMask->setText(FieldText(net.mask, sizeof net.mask));
    lineGateway->setText(FieldText(net.gateway, sizeof net.gateway));
    // The spin box clamps to its range, so a stored port of 0 shows as 1.
    spinPort->setValue(net.port);
}

const char* CSetwiseNetwork::Fill(QByteArray* block)
{
    const QString ip = lineIp->text().trimmed();
    const QString mask = lineMask->text().trimmed();
    const QString gateway = lineGateway->text().trimmed();
    if (!IsIPv4(ip))
        return "Setwise.The IP address is not valid.";
    if (!IsMask(mask))
        return "Setwise.The subnet mask is not valid.";
    if (!IsIPv4(gateway))
        return "Setwise.The gateway is not valid.";
    // Starting from the device's own bytes keeps reserved and rest as they were.
    NetBlock net = CSetwiseLink::Read<NetBlock>(*block);
    SetField(net.ip, sizeof net.ip, ip);
    SetField(net.mask, sizeof net.mask, mask);
    SetField(net.gateway, sizeof net.gateway, gateway);
    net.port = spinPort->value();
    CSetwiseLink::Write(block, net);
    return nullptr;
}
