#pragma once

#include "pages/recordplan/recordplanenv.h"

#include <QList>
#include <QWidget>

class CChannelItem;
class FlowLayout;
class QLabel;

// The channels the backup program records, as tiles: added by a double click in the device tree
// or by dropping a video channel from it, removed by a tile's delete button, saved into the
// backup channel document (backup.xml). Entries whose device is not in the store are kept and
// written back as they were.
class CChannelWidget : public QWidget
{
    Q_OBJECT
public:
    struct Entry
    {
        int deviceId = 0;
        int channel = 0;
        int type = 2; // 2 video channel, 3 alarm input
        QString name; // as stored, for entries shown without a tile
        CChannelItem* item = nullptr;
    };

    explicit CChannelWidget(const CRecordPlanEnv& env = CRecordPlanEnv(), QWidget* parent = nullptr);

    void LoadChannels();
    void AddChannel(int deviceId, int channel);
    bool bExitChannel(int ndevid, int nchannelno) const;
    // False (and a message) when the document could not be written.
    bool SaveChannels();
    const QList<Entry>& Entries() const { return m_entries; }
    QList<CChannelItem*> Items() const;

signals:
    void sig_save();

public slots:
    void slot_Delete();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CChannelItem* NewItem(int deviceId, int channel, const QString& deviceName);
    // Without tiles the area says how channels get here.
    void UpdateHint();

    CRecordPlanEnv m_env;
    FlowLayout* m_layout = nullptr;
    QLabel* m_hint = nullptr;
    QList<Entry> m_entries;
};
