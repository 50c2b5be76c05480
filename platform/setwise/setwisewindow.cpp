/*
 * Builds a tabbed settings screen over a host pane and moves fixed-size binary blocks between its
 * fields and the device through one shared link. The constructor makes the widgets with blank
 * captions; ApplyTexts fills them in and runs again when the texts change. Reload is the entry
 * point for a device: it reads the description, fills the channel list and then refreshes the
 * tabs, so callbacks, texts and address have to be set before it. Video settings are saved by
 * read, change, write and read back, while an upgrade is one command whose progress comes in
 * through ShowUpgradePos.
 */
#include "setwise/setwisewindow.h"

#include "setwise/setwisealarm.h"
#include "setwise/setwisenetwork.h"
#include "setwise/setwisepreview.h"
#include "setwise/setwiserecord.h"
#include "setwise/setwiseusers.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Copied byte for byte from and to the link's buffer, so the order and width of the fields must
// stay as they are. Eight 32-bit numbers give the 32 bytes asserted below.
struct VideoBlock
{
    int32_t channel;
    int32_t frameRate;
    int32_t bitrateKbps;
    int32_t width;
    int32_t height;
    int32_t reserved[3];
};
static_assert(sizeof(VideoBlock) == 32, "video encoding block");

// What the device says about itself: texts, UTF-8, zero-terminated.
struct AboutBlock
{
    char name[64];
    char model[64];
    char firmware[64];
    char mac[32];
    char serverFirmware[64]; // empty: the upgrade server has nothing newer
    int32_t reserved[8];
};
// Four texts of 64 bytes, one of 32 and eight reserved numbers of 4 bytes: 256 + 32 + 32 = 320.
static_assert(sizeof(AboutBlock) == 320, "about block");

// N is taken from the array itself, so the search for the terminator stops at the end of the
// field: a 64-byte name that fills its field without a zero gives 64 bytes and does not run on
// into the next field.
template <size_t N>
QString Field(const char (&text)[N])
{
    return QString::fromUtf8(text, int(qstrnlen(text, N))).trimmed();
}

} // namespace

// Reload passes the eighth number of the description. Kinds 2 and 3 share one text, and a number
// outside 1 to 5 still gets a readable one instead of an empty row.
QString CSetwiseWindow::TypeText(int type) const
{
    // The device kinds as the description numbers them.
    switch (type) {
    case 1: return Text("Setwise.DVR");
    case 2:
    case 3: return Text("Setwise.IP camera");
    case 4: return Text("Setwise.NVR");
    case 5: return Text("Setwise.HVR");
    default: return Text("Setwise.device of an unknown kind");
    }
}

// The order of tabs and form rows matters here: ApplyTexts finds the device tab as index 0 and the
// caption labels, which no member keeps, by their row number. A row added or moved here needs the
// same change in the caption lists there.
CSetwiseWindow::CSetwiseWindow(QWidget* host) : QWidget(host)
{
    setObjectName(QStringLiteral("SetwiseWindow"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabSetwise"));
    outer->addWidget(tabs);

    auto* device = new QWidget;
    device->setObjectName(QStringLiteral("pageDevice"));
    m_deviceForm = new QFormLayout(device);
    m_deviceForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    // What the device says, one fact a row: a caption and its value, which can be selected.
    const QList<QPair<const char*, QLabel**>> facts = {
        {"labDeviceName", &labDeviceName},
        {"labDeviceModel", &labDeviceModel},
        {"labDeviceFirmware", &labDeviceFirmware},
        {"labDeviceMac", &labDeviceMac},
        {"labDeviceAddress", &labDeviceAddress},
        {"labDeviceChannels", &labDeviceChannels},
        {"labDeviceAlarmInputs", &labDeviceAlarmInputs},
        {"labDeviceKind", &labDeviceKind},
    };
    // The list holds the addresses of the label members, so this loop is what sets them; ReadAbout
    // later uses the same labels to find the rows it shows or hides.
    for (const auto& fact : facts) {
        auto* value = new QLabel(device);
        value->setObjectName(QString::fromLatin1(fact.first));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        *fact.second = value;
        m_deviceForm->addRow(new QLabel(device), value);
    }
    // Said instead of facts the device did not give.
    labDevice = new QLabel(device);
    labDevice->setObjectName(QStringLiteral("labDevice"));
    labDevice->setWordWrap(true);
    m_deviceForm->addRow(labDevice);
    tabs->addTab(device, QString());

    auto* video = new QWidget;
    video->setObjectName(QStringLiteral("pageVideo"));
    auto* form = new QFormLayout(video);
    // Every field keeps its natural width: a number or a list as wide as the page reads badly.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    cmbChannel = new QComboBox(video);
    cmbChannel->setObjectName(QStringLiteral("cmbChannel"));
    spinFrameRate = new QSpinBox(video);
    spinFrameRate->setObjectName(QStringLiteral("spinFrameRate"));
    spinFrameRate->setRange(1, 30);
    spinBitrate = new QSpinBox(video);
    spinBitrate->setObjectName(QStringLiteral("spinBitrate"));
    spinBitrate->setRange(64, 16384);
    labSize = new QLabel(video);
    labSize->setObjectName(QStringLiteral("labSize"));
    form->addRow(new QLabel(video), cmbChannel);
    form->addRow(new QLabel(video), spinFrameRate);
    form->addRow(new QLabel(video), spinBitrate);
    form->addRow(new QLabel(video), labSize);
    auto* buttons = new QHBoxLayout;
    btnVideoRefresh = new QPushButton(video);
    btnVideoRefresh->setObjectName(QStringLiteral("btnVideoRefresh"));
    btnVideoSave = new QPushButton(video);
    btnVideoSave->setObjectName(QStringLiteral("btnVideoSave"));
    labVideoState = new QLabel(video);
    labVideoState->setObjectName(QStringLiteral("labVideoState"));
    buttons->addWidget(btnVideoRefresh);
    buttons->addWidget(btnVideoSave);
    buttons->addWidget(labVideoState, 1);
    form->addRow(buttons);
    labVideoNow = new QLabel(video);
    labVideoNow->setObjectName(QStringLiteral("labVideoNow"));
    form->addRow(labVideoNow);
    tabs->addTab(video, QString());
    m_video = video;
    // This page and the four after it get the window's own link, so callbacks and texts set there
    // once serve them too. They start without a parent; addTab puts them under the tab widget,
    // which then owns them.
    network = new CSetwiseNetwork(&m_link);
    tabs->addTab(network, QString());
    record = new CSetwiseRecord(&m_link);
    tabs->addTab(record, QString());
    alarm = new CSetwiseAlarm(&m_link);
    tabs->addTab(alarm, QString());
    users = new CSetwiseUsers(&m_link);
    tabs->addTab(users, QString());
    preview = new CSetwisePreview(&m_link);
    tabs->addTab(preview, QString());

    auto* upgrade = new QWidget;
    upgrade->setObjectName(QStringLiteral("pageUpgrade"));
    auto* upgradeForm = new QFormLayout(upgrade);
    upgradeForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    lineFirmware = new QLineEdit(upgrade);
    lineFirmware->setObjectName(QStringLiteral("lineFirmware"));
    // Room for a file path, not the whole page.
    lineFirmware->setMinimumWidth(lineFirmware->fontMetrics().averageCharWidth() * 48);
    upgradeForm->addRow(new QLabel(upgrade), lineFirmware);
    auto* upgradeButtons = new QHBoxLayout;
    btnUpgrade = new QPushButton(upgrade);
    btnUpgrade->setObjectName(QStringLiteral("btnUpgrade"));
    btnServerUpgrade = new QPushButton(upgrade);
    btnServerUpgrade->setObjectName(QStringLiteral("btnServerUpgrade"));
    btnRelogin = new QPushButton(upgrade);
    btnRelogin->setObjectName(QStringLiteral("btnRelogin"));
    upgradeButtons->addWidget(btnUpgrade);
    upgradeButtons->addWidget(btnServerUpgrade);
    upgradeButtons->addWidget(btnRelogin);
    upgradeForm->addRow(upgradeButtons);
    barUpgrade = new QProgressBar(upgrade);
    barUpgrade->setObjectName(QStringLiteral("barUpgrade"));
    barUpgrade->setRange(0, 100);
    barUpgrade->setValue(0);
    // Shown while an upgrade reports its progress.
    barUpgrade->hide();
    upgradeForm->addRow(barUpgrade);
    labUpgradeState = new QLabel(upgrade);
    labUpgradeState->setObjectName(QStringLiteral("labUpgradeState"));
    upgradeForm->addRow(labUpgradeState);
    tabs->addTab(upgrade, QString());
    m_upgrade = upgrade;

    connect(btnVideoRefresh, &QPushButton::clicked, this, &CSetwiseWindow::ReadVideo);
    connect(btnVideoSave, &QPushButton::clicked, this, &CSetwiseWindow::SaveVideo);
    // The activated signal comes only from a choice by the operator. Clearing and refilling the
    // list in Reload therefore starts no reads of its own, and Reload calls ReadVideo once when
    // the list is complete.
    connect(cmbChannel, qOverload<int>(&QComboBox::activated), this, [this](int) { ReadVideo(); });
    connect(btnUpgrade, &QPushButton::clicked, this, &CSetwiseWindow::Upgrade);
    connect(btnServerUpgrade, &QPushButton::clicked, this, &CSetwiseWindow::ServerUpgrade);
    connect(btnRelogin, &QPushButton::clicked, this, &CSetwiseWindow::Relogin);
    // Goes through every page, form and button, so it has to come after the last of them is built.
    ApplyTexts();
    // The window covers the host's pane and follows its size.
    host->installEventFilter(this);
}

bool CSetwiseWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only the host's resize matters; the host's rect starts at 0,0, which is what a child's
    // geometry needs. The event is passed on, so the host still handles its own resize.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void CSetwiseWindow::SetTexts(const QHash<QString, QString>& texts)
{
    // The link takes the new texts first, because ApplyTexts looks each caption up through it.
    m_link.SetTexts(texts);
    ApplyTexts();
}

// Sets fixed captions only. Messages and values composed from texts, such as labVideoNow or the
// device kind, keep their wording until the next read writes them again.
void CSetwiseWindow::ApplyTexts()
{
    const QList<QPair<QWidget*, const char*>> pages = {
        {m_video, "Setwise.Video"},     {network, "Setwise.Network"}, {record, "Setwise.Record"},
        {alarm, "Setwise.Alarm"},       {users, "Setwise.Users"},     {preview, "Setwise.Preview"},
        {m_upgrade, "Setwise.Upgrade"},
    };
    tabs->setTabText(0, Text("Setwise.Device"));
    const char* deviceLabels[] = {
        "Setwise.Name:",    "Setwise.Model:",    "Setwise.Firmware version:", "Setwise.MAC address:",
        "Setwise.Address:", "Setwise.Channels:", "Setwise.Alarm inputs:",     "Setwise.Kind:"};
    for (int i = 0; i < int(std::size(deviceLabels)); ++i)
        if (auto* l = qobject_cast<QLabel*>(m_deviceForm->itemAt(i, QFormLayout::LabelRole)->widget()))
            l->setText(Text(deviceLabels[i]));
    // These tabs are looked up by their page, so their order in the list above is free.
    for (const auto& p : pages)
        tabs->setTabText(tabs->indexOf(p.first), Text(p.second));
    network->ApplyTexts();
    record->ApplyTexts();
    alarm->ApplyTexts();
    users->ApplyTexts();
    preview->ApplyTexts();
    const char* videoLabels[] = {
        "Setwise.Channel:", "Setwise.Frame rate:", "Setwise.Bitrate (kb/s):", "Setwise.Picture size:"};
    auto* form = qobject_cast<QFormLayout*>(m_video->layout());
    // Only the first four rows have a caption; the rows after them hold the buttons and
    // labVideoNow across the full width.
    for (int i = 0; i < 4; ++i)
        if (auto* l = qobject_cast<QLabel*>(form->itemAt(i, QFormLayout::LabelRole)->widget()))
            l->setText(Text(videoLabels[i]));
    auto* upgradeForm = qobject_cast<QFormLayout*>(m_upgrade->layout());
    if (auto* l = qobject_cast<QLabel*>(upgradeForm->itemAt(0, QFormLayout::LabelRole)->widget()))
        l->setText(Text("Setwise.Firmware file:"));
    btnVideoRefresh->setText(Text("Setwise.Refresh"));
    btnVideoSave->setText(Text("Setwise.Save"));
    btnUpgrade->setText(Text("Setwise.Upgrade from file"));
    btnServerUpgrade->setText(Text("Setwise.Upgrade from server"));
    btnRelogin->setText(Text("Setwise.Log in again"));
}

void CSetwiseWindow::SetCallbacks(SetwiseGetFunc get, SetwiseSetFunc set, quintptr user)
{
    m_link.SetCallbacks(get, set, user);
}

void CSetwiseWindow::SetDevice(int, const QString& address)
{
    // Only kept here; ReadAbout puts it on the screen, so a new address shows at the next Reload
    // or ReadAbout.
    m_address = address;
}

// Starts from no channels and no outputs, so a device without a description leaves an empty
// channel list, and the record, alarm and preview pages are reloaded with zero instead of the
// previous device's counts.
void CSetwiseWindow::Reload()
{
    QByteArray description;
    m_channels = 0;
    int outputs = 0;
    // The preview of the previous device ends before another device is shown.
    preview->Reload(0);
    if (m_link.Get(SETWISE_DESCRIPTION, 0, &description) == 0) {
        int32_t v[12];
        std::memcpy(v, description.constData(), sizeof v);
        // The bounded count drives the channel list and the pages, while the label shows the
        // number as given: 200 lists 64 channels, and a negative number lists none.
        m_channels = qBound(0, int(v[0]), 64);
        outputs = qBound(0, int(v[2]), 64);
        m_described = true;
        labDeviceChannels->setText(QString::number(v[0]));
        labDeviceAlarmInputs->setText(QString::number(v[1]));
        labDeviceKind->setText(TypeText(v[7]));
    } else {
        m_described = false;
    }
    cmbChannel->clear();
    // The channel number, counted from 0, is stored with each entry; ReadVideo and SaveVideo send
    // that number, not the text or the position.
    for (int c = 0; c < m_channels; ++c)
        cmbChannel->addItem(m_link.ChannelName(c), c);
    labVideoState->clear();
    barUpgrade->setValue(0);
    barUpgrade->hide();
    // Needs m_described from above, and ReadVideo after it needs the filled channel list.
    ReadAbout();
    ReadVideo();
    network->Reload(0, outputs);
    record->Reload(m_channels, outputs);
    alarm->Reload(m_channels, outputs);
    users->Reload(0, outputs);
    preview->Reload(m_channels);
}

void CSetwiseWindow::ReadAbout()
{
    QByteArray buffer;
    // Without a description the device is not asked at all, and m_aboutRead becomes false.
    m_aboutRead = m_described && m_link.Get(SETWISE_ABOUT, 0, &buffer) == 0;
    // Cleared before the new answer is looked at, so a failed read cannot leave the version
    // offered to another device.
    m_serverFirmware.clear();
    if (m_aboutRead) {
        const auto about = CSetwiseLink::Read<AboutBlock>(buffer);
        m_serverFirmware = Field(about.serverFirmware);
        labDeviceName->setText(Field(about.name));
        labDeviceModel->setText(Field(about.model));
        labDeviceFirmware->setText(Field(about.firmware));
        labDeviceMac->setText(Field(about.mac));
    }
    labDeviceAddress->setText(m_address);
    // Rows of facts the device did not give are not shown; the note says why.
    for (QLabel* value : {labDeviceName, labDeviceModel, labDeviceFirmware, labDeviceMac})
        m_deviceForm->setRowVisible(value, m_aboutRead);
    for (QLabel* value : {labDeviceAddress, labDeviceChannels, labDeviceAlarmInputs, labDeviceKind})
        m_deviceForm->setRowVisible(value, m_described);
    if (!m_described)
        labDevice->setText(Text("Setwise.No device"));
    else if (!m_aboutRead)
        labDevice->setText(Text("Setwise.The device did not say its name, model, firmware version or MAC address."));
    else
        labDevice->clear();
    m_deviceForm->setRowVisible(labDevice, !labDevice->text().isEmpty());
    // A device that said what it is says whether the server has anything for it: the upgrade
    // from the server is offered only then, and the screen says why not before anyone asks.
    const bool offered = !m_aboutRead || !m_serverFirmware.isEmpty();
    // ServerUpgrade takes this state as its answer. A described device that gave no about block
    // keeps the button enabled, since nothing says the server has no firmware; one that gave an
    // empty server version disables it.
    btnServerUpgrade->setEnabled(m_described && offered);
    if (!m_aboutRead)
        labUpgradeState->clear();
    else if (m_serverFirmware.isEmpty())
        labUpgradeState->setText(Text("Setwise.The upgrade server has no newer firmware for this device."));
    else
        labUpgradeState->setText(Text("Setwise.The upgrade server offers firmware %1.").arg(m_serverFirmware));
}

void CSetwiseWindow::ReadVideo()
{
    const bool any = cmbChannel->count() > 0;
    // Saving stays off until a read succeeds, so with no channel or after a failed read there is
    // nothing to send back.
    btnVideoSave->setEnabled(false);
    if (!any)
        return;
    QByteArray buffer;
    if (m_link.Get(SETWISE_VIDEO, cmbChannel->currentData().toInt(), &buffer) != 0) {
        labVideoState->setText(Text("Setwise.The settings could not be read."));
        return;
    }
    VideoBlock video;
    std::memcpy(&video, buffer.constData(), sizeof video);
    // The spin boxes hold values to their ranges, while labVideoNow below shows the number as
    // read: 60 pictures a second appears as 30 in the field and as 60 in the text.
    spinFrameRate->setValue(video.frameRate);
    spinBitrate->setValue(video.bitrateKbps);
    labSize->setText(QStringLiteral("%1 x %2").arg(video.width).arg(video.height));
    labVideoNow->setText(
        Text("Setwise.The device has %1 pictures a second at %2 kb/s.").arg(video.frameRate).arg(video.bitrateKbps));
    labVideoState->clear();
    btnVideoSave->setEnabled(true);
}

// Sends the whole buffer back with only channel, frame rate and bitrate changed; picture size and
// the reserved numbers return as they were just read.
void CSetwiseWindow::SaveVideo()
{
    const int channel = cmbChannel->currentData().toInt();
    QByteArray buffer;
    // Read first so the fields this screen does not show go back as the device has them.
    if (m_link.Get(SETWISE_VIDEO, channel, &buffer) != 0) {
        labVideoState->setText(Text("Setwise.The settings could not be read."));
        return;
    }
    VideoBlock video;
    std::memcpy(&video, buffer.constData(), sizeof video);
    video.channel = channel;
    video.frameRate = spinFrameRate->value();
    video.bitrateKbps = spinBitrate->value();
    std::memcpy(buffer.data(), &video, sizeof video);
    // Read back what the device now holds before saying it was saved.
    const bool saved = m_link.Set(SETWISE_VIDEO, channel, &buffer) == 0;
    // After a refusal nothing is read again, so the operator's entries stay in the fields to be
    // corrected.
    if (saved)
        ReadVideo();
    // Has to follow ReadVideo, which clears this label when it succeeds and would wipe the
    // message.
    labVideoState->setText(saved ? Text("Setwise.Saved.") : Text("Setwise.The device refused the settings."));
}

void CSetwiseWindow::Upgrade()
{
    QByteArray path = lineFirmware->text().toUtf8();
    // The path is followed by zeros up to the full buffer size, so the block has the same length
    // whatever was typed.
    path.resize(kSetwiseBufferSize, '\0');
    barUpgrade->setValue(0);
    m_link.Set(SETWISE_UPGRADE, 0, &path);
}

// Uses the same command as Upgrade; the null buffer in place of a path is what tells the two
// apart.
void CSetwiseWindow::ServerUpgrade()
{
    // What the server offers may have changed since the screen was shown: asked again first,
    // so the operator is never asked about an upgrade the device cannot get.
    ReadAbout();
    if (!btnServerUpgrade->isEnabled())
        return;
    barUpgrade->setValue(0);
    m_link.Set(SETWISE_UPGRADE, 0, nullptr);
}

void CSetwiseWindow::Relogin()
{
    m_link.Set(SETWISE_RELOGIN, 0, nullptr);
}

// Turns a position and a total into a percentage: 30 of 120 shows 25. When the position reaches
// the total, the bar hides and the finished text appears.
void CSetwiseWindow::ShowUpgradePos(int position1, int position2)
{
    // Without a positive total there is no percentage, and zero would divide by zero; such a
    // report leaves the screen as it is.
    if (position2 <= 0)
        return;
    // The product is taken in 64 bits, because a position of 30,000,000 times 100 no longer fits
    // in 32.
    barUpgrade->setValue(int(qBound(qint64(0), qint64(position1) * 100 / position2, qint64(100))));
    barUpgrade->setVisible(position1 < position2);
    if (position1 >= position2)
        labUpgradeState->setText(Text("Setwise.Upgrade finished."));
}
