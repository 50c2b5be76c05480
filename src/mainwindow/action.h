#pragma once

#include <QAction>

// A menu entry that remembers it was chosen; tab-list menus are built of these, new ones for
// every menu.
class CAction : public QAction
{
    Q_OBJECT
public:
    CAction(const QString& text, QObject* parent);

    bool IsTriggered() const { return m_bTriggered; }

public slots:
    void SetTriggeredSlot() { m_bTriggered = true; }

private:
    bool m_bTriggered = false;
};
