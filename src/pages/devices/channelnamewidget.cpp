/*
 * Lets the operator edit a device's channel names in sixteen fields that two pages share.
 * RequestChannelNames sends the read through m_service and holds its caller in a local event loop
 * until onGetChannelName emits sig_exit or the timer fires. The reply is copied into m_table, and
 * from then on the fields are just a view of it: each page change stores the visible texts there
 * before the other page is shown. OK stores the current page and hands the whole table to
 * m_service.write. m_validFor records whose table is held and must equal m_deviceId before OK does
 * anything.
 */
#include "pages/devices/channelnamewidget.h"

#include "data/datahelpers.h"
#include "handles/configurehandle.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace {
// Counted in UTF-16 units by QLineEdit, while SavePage stores UTF-8, so the two lengths agree for
// plain ASCII.
constexpr int kMaxNameChars = 32;
}

CChannelNameWidget::CChannelNameWidget(QWidget* parent, Service service)
    : CTitleDialog(parent, true), m_service(std::move(service))
{
    // Each missing function gets its default separately, so a caller may supply one and keep the
    // other.
    if (!m_service.read)
        m_service.read = [](int id) {
            // Looked up at call time. Without a handle nothing is sent, and RequestChannelNames
            // waits out its full time.
            if (CConfigureHandle* h = CConfigureHandle::GetInstance())
                h->GetChannelName(id);
        };
    if (!m_service.write)
        m_service.write = [](int id, const VG_CHANNELNAME_CFG& table) {
            if (CConfigureHandle* h = CConfigureHandle::GetInstance())
                h->SetChannelName(id, table);
        };
    QWidget* form = AddContentForm(QStringLiteral("CChannelNameWidget"), QSize(381, 393),
                                   QStringLiteral("verticalLayout"));
    setWindowTitle(QStringLiteral("CChannelNameWidget"));
    auto* outer = new QVBoxLayout(form);
    auto* container = new QWidget(form);
    container->setObjectName(QStringLiteral("widget"));
    outer->addWidget(container);
    auto* grid = new QGridLayout(container);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    for (int k = 1; k <= kPairs; ++k) {
        const QString suffix = k == 1 ? QString() : QStringLiteral("_%1").arg(k);
        auto* label = new QLabel(QString::number(k), container);
        label->setObjectName(QStringLiteral("label") + suffix);
        auto* edit = new QLineEdit(container);
        edit->setObjectName(QStringLiteral("lineEdit") + suffix);
        edit->setMaxLength(kMaxNameChars);
        // Two pairs share a row: k = 1 lands in row 0, columns 0 and 1; k = 2 in row 0, columns 3
        // and 4; k = 16 in row 7. The buttons therefore start at row 8.
        const int row = (k - 1) / 2;
        const int column = k % 2 == 1 ? 0 : 3;
        grid->addWidget(label, row, column);
        grid->addWidget(edit, row, column + 1);
        labels[k - 1] = label;
        edits[k - 1] = edit;
    }
    auto button = [container](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), container);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_btnPre = button("m_btnPre", "<");
    m_btnNext = button("m_btnNext", ">");
    m_btnOK = button("m_btnOK", "OK");
    m_btnCancel = button("m_btnCancel", "Cancel");
    grid->addWidget(m_btnPre, 8, 2);
    grid->addWidget(m_btnNext, 8, 3);
    grid->addWidget(m_btnOK, 9, 1);
    grid->addWidget(m_btnCancel, 9, 4);
    connect(m_btnOK, &QPushButton::clicked, this, &CChannelNameWidget::slot_onOkClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &CChannelNameWidget::slot_onCancelClick);
    connect(m_btnPre, &QPushButton::clicked, this, &CChannelNameWidget::slot_onPrevious);
    connect(m_btnNext, &QPushButton::clicked, this, &CChannelNameWidget::slot_onNextPage);
    m_btnOK->setEnabled(false);
}

void CChannelNameWidget::RequestChannelNames(int deviceId, int channelCount)
{
    m_deviceId = deviceId;
    m_channelCount = channelCount;
    // Until this device's table arrives, OK would send another device's names.
    m_btnOK->setEnabled(m_validFor == deviceId && deviceId != 0);
    // A table already read from this same device stays valid, so a repeated read that fails does
    // not take OK away.
    if (m_validFor != deviceId)
        m_validFor = 0;
    QEventLoop loop;
    connect(this, &CChannelNameWidget::sig_exit, &loop, &QEventLoop::quit);
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    // Must be set before the read: a direct reply clears it inside the call, and quitting a loop
    // that has not started has no effect, so the loop would then run until the time-out.
    m_waiting = true;
    m_service.read(deviceId);
    // The answer may have come already (a direct reply ends the wait at once).
    if (m_waiting)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_waiting = false;
}

void CChannelNameWidget::onGetChannelName(const VG_CHANNELNAME_CFG& cfg, int nResult)
{
    m_waiting = false;
    emit sig_exit();
    if (nResult != 0)
        return;
    // Set before ShowNames, which compares it with m_deviceId to enable OK. A failed reply has
    // returned above and leaves the held table as it was.
    m_validFor = m_deviceId;
    ShowNames(cfg);
}

void CChannelNameWidget::ShowNames(const VG_CHANNELNAME_CFG& table)
{
    m_table = table;
    m_page = 0;
    ShowPage(0);
    // 16 channels fit one page and hide both page buttons; 17 need the second.
    const bool two = m_channelCount > kPairs;
    m_btnPre->setVisible(two);
    m_btnNext->setVisible(two);
    m_btnPre->setEnabled(false);
    m_btnNext->setEnabled(two);
    m_btnOK->setEnabled(m_validFor == m_deviceId && m_deviceId != 0);
}

void CChannelNameWidget::ShowPage(int page)
{
    for (int k = 0; k < kPairs; ++k) {
        // Page 1, field 0 gives entry 16, shown as channel 17.
        const int c = page * kPairs + k;
        labels[k]->setText(QString::number(c + 1));
        const bool exists = c < m_channelCount;
        edits[k]->setEnabled(exists);
        if (exists) {
            const char* name = m_table.Entries[c].Name;
            edits[k]->setText(QString::fromUtf8(name, int(qstrnlen(name, sizeof m_table.Entries[c].Name))));
        }
    }
}

void CChannelNameWidget::SavePage(int page)
{
    for (int k = 0; k < kPairs; ++k) {
        const int c = page * kPairs + k;
        // Entries beyond the device's channel count go back exactly as they were read.
        if (c >= m_channelCount)
            continue;
        char* name = m_table.Entries[c].Name;
        // Cleared first, so nothing of a longer old name stays behind a shorter one.
        std::memset(name, 0, sizeof m_table.Entries[c].Name);
        DataHelpers::CopyText(m_table.Entries[c].Name, edits[k]->text().toUtf8().constData());
    }
}

void CChannelNameWidget::slot_onNextPage()
{
    // Stored before ShowPage refills the same fields; in the other order page one's edits would be
    // lost.
    SavePage(0);
    m_btnPre->setEnabled(true);
    m_btnNext->setEnabled(false);
    m_page = 1;
    ShowPage(1);
}

void CChannelNameWidget::slot_onPrevious()
{
    SavePage(1);
    m_btnPre->setEnabled(false);
    m_btnNext->setEnabled(true);
    m_page = 0;
    ShowPage(0);
}

void CChannelNameWidget::slot_onOkClick()
{
    if (m_validFor != m_deviceId || m_deviceId == 0)
        return;
    // The other page needs no saving here, since leaving it already stored its texts.
    SavePage(m_page);
    m_service.write(m_deviceId, m_table);
    accept();
}

// Paging changes m_table alone, so closing here sends nothing to the device.
void CChannelNameWidget::slot_onCancelClick()
{
    reject();
}
