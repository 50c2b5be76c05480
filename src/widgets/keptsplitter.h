#pragma once

#include <QSplitter>
#include <QString>
#include <QTimer>

// Side-by-side panes whose first pane the operator widens or narrows by dragging the handle; the
// width is kept in the data folder's Config.ini under the owner's key ("Page/TreeWidth") and
// given back, within its bounds, to every splitter of that key built later.
class CKeptSplitter : public QSplitter
{
    Q_OBJECT
public:
    CKeptSplitter(const QString& key, int width, int minWidth, int maxWidth, QWidget* parent = nullptr);
    ~CKeptSplitter() override;

    // A drag moves the handle many times: the width is written once it rests this long.
    static constexpr int kKeepDelayMs = 300;

    // Once both panes are added: the first gets the kept width, the second the rest.
    void Restore();
    // The kept width within the bounds, or the default when none is kept.
    int KeptWidth() const;

private:
    void Keep(int width) const;

    QTimer m_keep;
    int m_moved = -1; // the width the handle rests at, not written yet
    QString m_key;
    int m_width;
    int m_min;
    int m_max;
};
