#pragma once

#include "mainwindow/guicenter.h"

#include <QWidget>

class CPictureToolButton;
class QFrame;
class QLabel;

// The home page: three framed groups of page tiles (operation, search, configuration). Resting
// on a tile describes its page under the group; a click asks the owner window to open the
// page. Tiles of pages the logged-in user has no menu right for are hidden (the mask is read
// when the page is built), and so are the four kinds of page this program does not offer.
class CNewtab : public QWidget
{
    Q_OBJECT
public:
    explicit CNewtab(QWidget* parent = nullptr);

    // A tile by its object name ("LiveView", "E_Map", ...), for the tests and the style sheets.
    CPictureToolButton* Tile(const QString& name) const;
    QLabel* DescriptionLabel(int group) const { return m_hover[group]; }

signals:
    void sig_TabOpen(int tabType);

public slots:
    void slot_tabstay();
    void slot_tableave();
    void slot_tabclick();

private:
    // Index of a connected tile in the tile table, -1 for any other sender.
    int TileIndexOf(QObject* sender) const;

    QFrame* m_frames[3] = {};
    QLabel* m_hover[3] = {};
};
