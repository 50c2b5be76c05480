#pragma once

#include <QObject>
#include <QPointer>

class CEMapDlg;
class FatherTabWidget;

// The main window's floating companions, built when first needed rather than at the login: the
// alarm video pop-up at the first alarm that opens video, the e-map window at its first open or
// at the first alarm linked to it (which it has to show blinking when it opens). GUI thread.
class CCompanionWindows : public QObject
{
    Q_OBJECT

public:
    explicit CCompanionWindows(FatherTabWidget* window);
    ~CCompanionWindows() override;

    // The e-map window, built now if it was not.
    CEMapDlg* Map();
    // Null until the e-map window is needed.
    CEMapDlg* BuiltMap() const;

private:
    QPointer<FatherTabWidget> m_window;
    QPointer<CEMapDlg> m_map;
};
