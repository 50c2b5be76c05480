#pragma once

#include "core/playbackrecords.h"

#include "widgets/titledialog.h"

#include <QTime>

class QLabel;
class QPushButton;
class QTimeEdit;

// Asks for a start and an end time of day on the day of a time playback, to cut that range into
// a clip for the download list. The caller seeds the entry (device, channel, a start time on the
// played day) and reads the chosen range back from it.
class CTimeClipDialog : public CTitleDialog
{
    Q_OBJECT

public:
    explicit CTimeClipDialog(QWidget* parent = nullptr);

    // The range of the day of dayOf (local time) from start to end; false when it is empty or
    // reversed (a clip cannot cross midnight).
    static bool ClipRange(qint64 dayOf, const QTime& start, const QTime& end, qint64* from, qint64* to);

    VG_Record_File_Info entry;

    QTimeEdit* StartEdit() const { return m_start; }
    QTimeEdit* EndEdit() const { return m_end; }
    QLabel* Hint() const { return m_hint; }
    QPushButton* DownloadButton() const { return m_btn; }

public slots:
    void btnDownSeleted_click();

private:
    QTimeEdit* m_start = nullptr;
    QTimeEdit* m_end = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_btn = nullptr;
};
