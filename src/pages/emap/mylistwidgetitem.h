#pragma once

#include <QListWidgetItem>

// One entry of the map-picture strip: the picture's thumbnail and name, and the id of the map
// record it stands for.
class CMyListWidgetItem : public QListWidgetItem
{
public:
    CMyListWidgetItem(const QIcon& icon, const QString& text, qint64 mapId, QListWidget* list = nullptr)
        : QListWidgetItem(icon, text, list), m_mapId(mapId)
    {
    }

    qint64 MapId() const { return m_mapId; }

private:
    qint64 m_mapId = 0;
};
