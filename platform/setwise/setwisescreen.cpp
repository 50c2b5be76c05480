/*
 * Gives the settings screens their common frame: form rows, translated captions, a state line and
 * the exchange with the device. A derived constructor adds its rows and then places the buttons
 * and state line, usually with FinishForm; Reload later fills the channel list and does the first
 * read. Read passes the device's block to the virtual Show, and Save goes through Write, which
 * lets the virtual Fill change a fresh block. Captions and the state are kept as keys, so
 * ApplyTexts can set them again in another language.
 */
#include "setwise/setwisescreen.h"

#include "setwise/setwiselink.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

CSetwiseScreen::CSetwiseScreen(CSetwiseLink* link, int command, bool perChannel, const QString& stem, QWidget* parent)
    : QWidget(parent), m_link(link), m_command(command)
{
    setObjectName(QStringLiteral("page") + stem);
    m_form = new QFormLayout(this);
    // Fields keep their natural widths: an address or a number as wide as the page reads badly.
    m_form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    btnRefresh = new QPushButton(this);
    btnRefresh->setObjectName(QStringLiteral("btn%1Refresh").arg(stem));
    btnSave = new QPushButton(this);
    btnSave->setObjectName(QStringLiteral("btn%1Save").arg(stem));
    // Stays off until a block has been read, so controls that show no device values can't be
    // saved.
    btnSave->setEnabled(false);
    labState = new QLabel(this);
    labState->setObjectName(QStringLiteral("lab%1State").arg(stem));
    labState->setWordWrap(true);
    // labState must exist by now: Caption runs ApplyTexts, which writes to it.
    Caption(btnRefresh, "Setwise.Refresh");
    Caption(btnSave, "Setwise.Save");
    connect(btnRefresh, &QPushButton::clicked, this, &CSetwiseScreen::Read);
    connect(btnSave, &QPushButton::clicked, this, &CSetwiseScreen::Save);
    if (perChannel) {
        cmbChannel = new QComboBox(this);
        cmbChannel->setObjectName(QStringLiteral("cmb%1Channel").arg(stem));
        AddRow("Setwise.Channel:", cmbChannel);
        // activated comes only from the operator's choice, so refilling the list in Reload does
        // not start a read for each change.
        connect(cmbChannel, qOverload<int>(&QComboBox::activated), this, [this](int) { Read(); });
    }
}

int CSetwiseScreen::Channel() const
{
    return cmbChannel ? cmbChannel->currentData().toInt() : -1;
}

void CSetwiseScreen::AddRow(const char* key, QWidget* field)
{
    auto* label = new QLabel(this);
    Caption(label, key);
    m_form->addRow(label, field);
}

void CSetwiseScreen::AddRow(QWidget* field)
{
    m_form->addRow(field);
}

void CSetwiseScreen::FinishForm()
{
    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(btnRefresh);
    row->addWidget(btnSave);
    row->addStretch();
    m_form->addRow(buttons);
    m_form->addRow(labState);
}

void CSetwiseScreen::Caption(QWidget* widget, const char* key)
{
    // Only the pointers are kept, so the key must be a literal or live as long as the screen, and
    // so must the widget.
    m_captions.append({widget, key});
    ApplyTexts();
}

void CSetwiseScreen::AddItems(QComboBox* combo, const QList<const char*>& keys)
{
    combo->clear();
    for (int i = 0; i < keys.size(); ++i)
        combo->addItem(m_link->Text(keys[i]), i);
    m_combos.append({combo, keys});
}

void CSetwiseScreen::ApplyTexts()
{
    for (const auto& c : m_captions) {
        if (auto* l = qobject_cast<QLabel*>(c.first))
            l->setText(m_link->Text(c.second));
        else if (auto* b = qobject_cast<QAbstractButton*>(c.first))
            b->setText(m_link->Text(c.second));
    }
    // Changing the item texts in place keeps the current choice. The channel list is not among
    // these boxes; its names are renewed in Reload.
    for (const auto& c : m_combos)
        for (int i = 0; i < c.second.size() && i < c.first->count(); ++i)
            c.first->setItemText(i, m_link->Text(c.second[i]));
    labState->setText(m_state ? m_link->Text(m_state) : QString());
}

void CSetwiseScreen::SetState(const char* key)
{
    m_state = key;
    labState->setText(key ? m_link->Text(key) : QString());
}

void CSetwiseScreen::Reload(int channels, int outputs)
{
    m_channels = channels;
    m_outputs = outputs;
    if (cmbChannel) {
        cmbChannel->clear();
        for (int c = 0; c < channels; ++c)
            cmbChannel->addItem(m_link->ChannelName(c), c);
    }
    // Cleared before the read, so that a message from a failed read stays visible.
    SetState(nullptr);
    Read();
}

void CSetwiseScreen::Read()
{
    // Switched off first, so both early returns leave saving disabled.
    btnSave->setEnabled(false);
    // Without this check Channel() would give 0 for an empty list and the read would go to channel
    // 0.
    if (cmbChannel && cmbChannel->count() == 0)
        return;
    QByteArray block;
    if (m_link->Get(m_command, Channel(), &block) != 0) {
        SetState("Setwise.The settings could not be read.");
        return;
    }
    Show(block);
    btnSave->setEnabled(true);
}

void CSetwiseScreen::Save()
{
    Write([this](QByteArray* block) { return Fill(block); });
}

bool CSetwiseScreen::Write(const std::function<const char*(QByteArray*)>& change)
{
    QByteArray block;
    if (m_link->Get(m_command, Channel(), &block) != 0) {
        SetState("Setwise.The settings could not be read.");
        return false;
    }
    // A key returned here ends the write before Set, so changes made to this local block never
    // reach the device.
    if (const char* wrong = change(&block)) {
        SetState(wrong);
        return false;
    }
    const bool saved = m_link->Set(m_command, Channel(), &block) == 0;
    block.fill('\0'); // a user block may hold a password
    if (saved)
        Read();
    // Set last because Read may put its own message there; the line then tells how the write
    // itself ended.
    SetState(saved ? "Setwise.Saved." : "Setwise.The device refused the settings.");
    return saved;
}
