#pragma once

#include <QDialog>

// Stand-in for the first-run wizard until it is built: OK/Cancel only. It writes
// nothing, so accepting it leads on to the login dialog.
class CInitialization : public QDialog
{
    Q_OBJECT
public:
    explicit CInitialization(QWidget* parent = nullptr);
    ~CInitialization() override;

    // 1 when accepted.
    int Exec();
};
