/*
 * Lets the operator pick a channel and has the host draw its stream into a widget of this page.
 * Start and Stop send the same command with the flag 1 or 0, and m_playing records which was sent
 * last. UpdateButtons derives the enabled state of the controls from that flag and the channel
 * list, so it has to run after either changes.
 */
#include "setwise/setwisepreview.h"

#include "setwise/setwiselink.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CSetwisePreview::CSetwisePreview(CSetwiseLink* link, QWidget* parent) : QWidget(parent), m_link(link)
{
    setObjectName(QStringLiteral("pagePreview"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    cmbChannel = new QComboBox(this);
    cmbChannel->setObjectName(QStringLiteral("cmbPreviewChannel"));
    btnStart = new QPushButton(this);
    btnStart->setObjectName(QStringLiteral("btnPreviewStart"));
    btnStop = new QPushButton(this);
    btnStop->setObjectName(QStringLiteral("btnPreviewStop"));
    row->addWidget(cmbChannel);
    row->addWidget(btnStart);
    row->addWidget(btnStop);
    row->addStretch();
    layout->addLayout(row);
    widgetPicture = new QWidget(this);
    widgetPicture->setObjectName(QStringLiteral("widgetPreviewPicture"));
    widgetPicture->setMinimumSize(320, 180);
    widgetPicture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    widgetPicture->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the object, which keeps the black background off other widgets.
    widgetPicture->setStyleSheet(QStringLiteral("#widgetPreviewPicture { background: black; }"));
    layout->addWidget(widgetPicture, 1);
    connect(btnStart, &QPushButton::clicked, this, &CSetwisePreview::Start);
    connect(btnStop, &QPushButton::clicked, this, &CSetwisePreview::Stop);
    ApplyTexts();
    UpdateButtons();
}

void CSetwisePreview::ApplyTexts()
{
    btnStart->setText(m_link->Text("Setwise.Start preview"));
    btnStop->setText(m_link->Text("Setwise.Stop preview"));
}

void CSetwisePreview::UpdateButtons()
{
    btnStart->setEnabled(!m_playing && cmbChannel->count() > 0);
    btnStop->setEnabled(m_playing);
    cmbChannel->setEnabled(!m_playing);
}

void CSetwisePreview::Reload(int channels)
{
    // Has to come first, so that the stream of the old device is closed before its channels are
    // replaced.
    Stop();
    cmbChannel->clear();
    for (int c = 0; c < channels; ++c)
        cmbChannel->addItem(m_link->ChannelName(c), c);
    // Stop returns early when nothing plays, so the buttons are brought up to date here for the
    // new list.
    UpdateButtons();
}

void CSetwisePreview::Start()
{
    // With an empty list currentData() would convert to 0 and channel 0 would be asked for.
    if (m_playing || cmbChannel->count() == 0)
        return;
    // Remembered so that Stop names the channel that was started, even if the list has changed
    // since.
    m_channel = cmbChannel->currentData().toInt();
    // The host answers 0 whatever happens; what it opened shows in the picture area.
    m_link->SetValue(SETWISE_PREVIEW, m_channel, widgetPicture, 1);
    m_playing = true;
    UpdateButtons();
}

void CSetwisePreview::Stop()
{
    if (!m_playing)
        return;
    m_link->SetValue(SETWISE_PREVIEW, m_channel, widgetPicture, 0);
    m_playing = false;
    UpdateButtons();
}
