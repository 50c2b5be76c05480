#pragma once

#include <QWidget>

// Stand-in for the main window until the real one is built: an empty window that says
// so. It keeps the entry points that start-up calls.
class FatherTabWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FatherTabWidget(QWidget* parent = nullptr);
    ~FatherTabWidget() override;

    // Nothing to restore yet: no tabs or live windows exist.
    void RestoreLastSession();
};
