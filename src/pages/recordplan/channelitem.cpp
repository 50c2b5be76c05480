/*
 * Builds a tile from nested layouts: a picture button that takes the spare height, and under it a
 * row with the name and a small delete button. The tile only reports a delete click through
 * sig_delete; taking it out of the list and the layout is left to CChannelWidget.
 */
#include "pages/recordplan/channelitem.h"

#include "core/initlanguage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CChannelItem::CChannelItem(int deviceId, int channel, QWidget* parent)
    : QWidget(parent), m_deviceId(deviceId), m_channel(channel)
{
    setObjectName(QStringLiteral("CChannelItem"));
    resize(136, 125);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    border = new QFrame(this);
    border->setObjectName(QStringLiteral("border"));
    border->setFrameShape(QFrame::StyledPanel);
    border->setFrameShadow(QFrame::Raised);
    outer->addWidget(border);
    auto* inner = new QVBoxLayout(border);
    inner->setContentsMargins(4, 4, 4, 4);
    btnpic = new QPushButton(border);
    btnpic->setObjectName(QStringLiteral("btnpic"));
    btnpic->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    inner->addWidget(btnpic, 1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 0);
    label = new QLabel(border);
    label->setObjectName(QStringLiteral("label"));
    btnDelete = new QPushButton(border);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setFixedSize(18, 18);
    btnDelete->setToolTip(CInitLanguage::GetInstance()->Translate(QStringLiteral(LANG_KEY("RecordPlan.Delete"))));
    row->addWidget(label, 1);
    row->addWidget(btnDelete);
    inner->addLayout(row);
    // The click is passed on as the tile's own signal, because CChannelWidget::slot_Delete finds
    // the tile to remove through sender().
    connect(btnDelete, &QPushButton::clicked, this, &CChannelItem::sig_delete);
}

// The tooltip repeats the name, since the label can cut off a long one: it shares the row with the
// delete button.
void CChannelItem::SetName(const QString& text)
{
    label->setText(text);
    label->setToolTip(text);
}

QString CChannelItem::Name() const
{
    return label->text();
}
