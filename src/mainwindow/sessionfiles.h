#pragma once

#include <QString>
#include <QVector>

#include <algorithm>
#include <utility>

// The two small documents of the data folder that carry a run's tabs and live windows into the
// next run: "LastPage.xml" and "preview.xml". Reading and writing only; the window decides what
// to open. A missing attribute reads as 0 (and is marked where the reader must know).
//
// Each user who saved has a part of their own. The first part is the last saver's and lies where
// the single-user form has its content (under the root, whose "User" attribute names its owner),
// so a reader of that form takes it; every other part lies in a "User" element (attribute "Name")
// such a reader passes over. A user without a part of their own starts from the first one, as
// from the last run. A file of the single-user form is one part without an owner: the last run's,
// until the next user saves.
class CSessionFiles
{
public:
    // Bounds on what is read back: the main window and its 17 detached windows, the tabs one run
    // can have open, the windows of a live screen, the users whose parts are kept (the ones saved
    // longest ago give way first).
    static constexpr int kMaxPages = 18;
    static constexpr int kMaxTabs = 18;
    static constexpr int kMaxWnds = 75;
    static constexpr int kMaxUsers = 256;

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

    template <class T>
    struct Part
    {
        QString user; // empty: the part of a file of the single-user form
        T value;
    };
    template <class T>
    using Parts = QVector<Part<T>>;
    using PageParts = Parts<QVector<Page>>;
    using PreviewParts = Parts<Preview>;

    // The user's own part, else the last saver's; null for a file without parts.
    template <class T>
    static const T* PartOf(const Parts<T>& parts, const QString& user)
    {
        for (const Part<T>& part : parts)
            if (part.user == user)
                return &part.value;
        return parts.isEmpty() ? nullptr : &parts.first().value;
    }
    // The user's part becomes `value` and goes first, as the last saver's. A part without an owner
    // gives way: it was the last run's, and that is now this user's.
    template <class T>
    static void SetPart(Parts<T>* parts, const QString& user, T value)
    {
        parts->erase(std::remove_if(parts->begin(), parts->end(),
                                    [&user](const Part<T>& part) { return part.user == user || part.user.isEmpty(); }),
                     parts->end());
        parts->prepend(Part<T>{user, std::move(value)});
        if (parts->size() > kMaxUsers)
            parts->resize(kMaxUsers);
    }

    // Every write is atomic with mode 0600.
    static bool WriteLastPageParts(const QString& path, const PageParts& parts);
    // False when the file cannot be read or has no "LastPage" root.
    static bool ReadLastPageParts(const QString& path, PageParts* parts);
    static bool WritePreviewParts(const QString& path, const PreviewParts& parts);
    // Parts without a usable "monitor" are left out.
    static PreviewParts ReadPreviewParts(const QString& path);

    // The single-user form: one part without an owner when written; the root's own part when read.
    static bool WriteLastPage(const QString& path, const QVector<Page>& pages);
    static bool ReadLastPage(const QString& path, QVector<Page>* pages);
    static bool WritePreview(const QString& path, const Preview& preview);
    static Preview ReadPreview(const QString& path);
};
