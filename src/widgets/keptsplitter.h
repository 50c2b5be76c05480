#pragma once

#include <QSplitter>
#include <QString>

// Side-by-side panes whose first pane the operator widens or narrows by dragging the handle; the
// width is kept in the data folder's Config.ini under the owner's key ("Page/TreeWidth") and
// given back, within its bounds, to every splitter of that key built later.
class CKeptSplitter : public QSplitter
{
    Q_OBJECT
public:
    CKeptSplitter(const QString& key, int width, int minWidth, int maxWidth, QWidget* parent = nullptr);

    // Once both panes are added: the first gets the kept width, the second the rest.
    void Restore();
    // The kept width within the bounds, or the default when none is kept.
    int KeptWidth() const;

private:
    void Keep(int width) const;

    QString m_key;
    int m_width;
    int m_min;
    int m_max;
};
