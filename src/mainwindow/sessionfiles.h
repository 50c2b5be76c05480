#pragma once

#include <QString>
#include <QVector>

// The two small documents of the data folder that carry a run's tabs and live windows into the
// next run: "LastPage.xml" and "preview.xml". Reading and writing only; the window decides what
// to open. A missing attribute reads as 0 (and is marked where the reader must know).
class CSessionFiles
{
public:
    // Bounds on what is read back: the main window and its 17 detached windows, the tabs one run
    // can have open, the windows of a live screen.
    static constexpr int kMaxPages = 18;
    static constexpr int kMaxTabs = 18;
    static constexpr int kMaxWnds = 75;

    struct Page
    {
        int no = -1; // -1 the main window, 0-16 a detached window
        int current = 0;
        int x = 0;
        int y = 0;
        QVector<int> tabs; // tab types in tab order
    };

    struct Wnd
    {
        int wndNo = 0;
        int realPlayType = 0;
        quint32 devId = 0;
        int channelNo = 0;
        int playStatus = 0;
        quint32 neverFocus = 0;
        bool complete = false; // PlayStatus, WndNo, DevID, ChannelNo and RealPlayType present
        QString devIdText;
        QString channelText;
    };

    struct Preview
    {
        bool valid = false; // a "preview" root, a "monitor" child and its ScreenNumber
        int screenNumber = -1;
        bool tour = false;
        QString tourName;
        QVector<Wnd> wnds;
    };

    // Both are written atomically with mode 0600.
    static bool WriteLastPage(const QString& path, const QVector<Page>& pages);
    // False when the file cannot be read or has no "LastPage" root.
    static bool ReadLastPage(const QString& path, QVector<Page>* pages);
    static bool WritePreview(const QString& path, const Preview& preview);
    static Preview ReadPreview(const QString& path);
};
