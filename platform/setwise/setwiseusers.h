#pragma once

#include "setwise/setwisescreen.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The device's user accounts: names and rights listed as the device gives them (never a password);
// a user is added or changed on the device at once (command 23, whole table), deleted once the
// operator agreed (warned when it is the account the client logs in with: the device refuses the
// client afterwards). A password typed here goes to the device only and is cleared from the screen
// after every write.
class CSetwiseUsers : public CSetwiseScreen
{
    Q_OBJECT
public:
    explicit CSetwiseUsers(CSetwiseLink* link, QWidget* parent = nullptr);

    QTableWidget* tableUsers = nullptr;
    QLineEdit* lineName = nullptr;
    QLineEdit* linePassword = nullptr;
    QCheckBox* chkRight[4] = {}; // preview, playback, PTZ, configuration
    QPushButton* btnAdd = nullptr;
    QPushButton* btnChange = nullptr;
    QPushButton* btnDelete = nullptr;

public slots:
    void AddUser();
    void ChangeUser();
    void DeleteUser();

protected:
    void Show(const QByteArray& block) override;
    const char* Fill(QByteArray* block) override;

private:
    enum Operation {
        Add,
        Change,
        Delete
    };
    const char* Apply(Operation op, QByteArray* block) const;
    void Run(Operation op);
    bool DeleteAgreed(const QString& name) const;
    void OnRowChosen();
    int Rights() const;
};
