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
    // Writes the list into the backup channel document (backup.xml); it then counts as saved.
    // False when the file could not be written: the document in memory keeps the saved list and
    // the page says what failed.
    bool WriteChannels();
    // After the page put the file written last back to its old content: the list saved before
    // that write counts as saved again, in memory too.
    void TakeBackWrite();
    // The list differs from the one last loaded or written.
    bool HasUnsavedChanges() const;
    // Video channels of a known device in the list last loaded or written: what the backup
    // program finds to record.
    int SavedVideoChannels() const;
    // The list goes back to the one last loaded or written.
    void DiscardChanges();
    const QList<Entry>& Entries() const { return m_entries; }
    QList<CChannelItem*> Items() const;

signals:
    // A channel was added or removed, or the list was loaded, written or put back.
    void sig_changed();

public slots:
    void slot_Delete();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CChannelItem* NewItem(int deviceId, int channel, const QString& deviceName);
    // Shows entries (tiles for those whose device is in the store) in place of the current ones.
    void ShowEntries(const QList<Entry>& entries);
    // Without tiles the area says how channels get here.
    void UpdateHint();
    // The backup channel document in memory lists entries.
    void FillDocument(const QList<Entry>& entries);

    CRecordPlanEnv m_env;
    FlowLayout* m_layout = nullptr;
    QLabel* m_hint = nullptr;
    QList<Entry> m_entries;
    QList<Entry> m_saved;    // as last loaded or written, without tiles
    QList<Entry> m_previous; // saved before the last write, for TakeBackWrite
};
