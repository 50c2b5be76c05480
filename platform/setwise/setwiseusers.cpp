/*
 * Lists the device's accounts and adds, changes or deletes one at a time. All accounts travel in a
 * single block, so each operation rewrites the whole list. A button calls Run, which hands Apply
 * to the base class's Write; Apply edits a copy of the freshly read block, and Write sends it and
 * reads it back, which refills the table through Show. Choosing a row copies that account into the
 * entry fields, and the name in the field, not the selected row, decides which account an
 * operation acts on.
 */
#include "setwise/setwiseusers.h"

#include "setwise/setwiselink.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

constexpr int kMaxUsers = 16;
// Bit 3, the same right as kRights[3].
constexpr int kRightConfig = 0x8;

#pragma pack(push, 1)
struct UserEntry
{
    char name[32];
    char password[32];
    int32_t rights;
    int32_t reserved;
};
struct UsersBlock
{
    int32_t count;
    UserEntry user[kMaxUsers];
};
#pragma pack(pop)
// The count takes 4 bytes and each entry 32 + 32 + 4 + 4 = 72, so 4 + 16 x 72 = 1156.
static_assert(sizeof(UsersBlock) == 1156, "users block");

// The index is the bit number in rights: Preview is 1, Playback 2, PTZ 4 and Configuration 8.
const char* const kRights[4] = {"Setwise.Preview", "Setwise.Playback", "Setwise.PTZ", "Setwise.Configuration"};

QString NameOf(const UserEntry& e)
{
    return QString::fromUtf8(e.name, int(qstrnlen(e.name, sizeof e.name)));
}

void SetText(char* field, size_t size, const QByteArray& bytes)
{
    std::memset(field, 0, size);
    // Copies at most size - 1 bytes, so a 32-byte field holds 31 and keeps its terminating zero.
    std::memcpy(field, bytes.constData(), qMin(size - 1, size_t(bytes.size())));
}

int Find(const UsersBlock& b, const QString& name)
{
    // The count comes from the device and is bounded to 0 to 16, so the loop stays inside the
    // array whatever it says.
    for (int i = 0; i < qBound(0, int(b.count), kMaxUsers); ++i)
        if (NameOf(b.user[i]) == name)
            return i;
    return -1;
}

// Apply asks this of the list as it would be after the operation.
bool AnyConfigurer(const UsersBlock& b)
{
    for (int i = 0; i < qBound(0, int(b.count), kMaxUsers); ++i)
        if (b.user[i].rights & kRightConfig)
            return true;
    return false;
}

} // namespace

CSetwiseUsers::CSetwiseUsers(CSetwiseLink* link, QWidget* parent)
    : CSetwiseScreen(link, SETWISE_USERS, false, QStringLiteral("Users"), parent)
{
    tableUsers = new QTableWidget(0, 2, this);
    tableUsers->setObjectName(QStringLiteral("tableUsers"));
    tableUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    tableUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableUsers->verticalHeader()->hide();
    tableUsers->horizontalHeader()->setStretchLastSection(true);
    tableUsers->setMinimumHeight(120);
    AddRow(tableUsers);
    lineName = new QLineEdit(this);
    lineName->setObjectName(QStringLiteral("lineUserName"));
    // This limit counts characters, while the field holds bytes; Apply checks the byte length as
    // well.
    lineName->setMaxLength(31);
    AddRow("Setwise.User name:", lineName);
    linePassword = new QLineEdit(this);
    linePassword->setObjectName(QStringLiteral("lineUserPassword"));
    linePassword->setMaxLength(31);
    linePassword->setEchoMode(QLineEdit::Password);
    AddRow("Setwise.Password:", linePassword);
    auto* rights = new QWidget(this);
    auto* rightsRow = new QHBoxLayout(rights);
    rightsRow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        chkRight[i] = new QCheckBox(rights);
        chkRight[i]->setObjectName(QStringLiteral("chkUserRight%1").arg(i));
        Caption(chkRight[i], kRights[i]);
        rightsRow->addWidget(chkRight[i]);
    }
    rightsRow->addStretch();
    AddRow("Setwise.Rights:", rights);

    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    btnAdd = new QPushButton(buttons);
    btnAdd->setObjectName(QStringLiteral("btnUserAdd"));
    Caption(btnAdd, "Setwise.Add");
    btnChange = new QPushButton(buttons);
    btnChange->setObjectName(QStringLiteral("btnUserChange"));
    Caption(btnChange, "Setwise.Change");
    btnDelete = new QPushButton(buttons);
    btnDelete->setObjectName(QStringLiteral("btnUserDelete"));
    Caption(btnDelete, "Setwise.Delete");
    row->addWidget(btnAdd);
    row->addWidget(btnChange);
    row->addWidget(btnDelete);
    // The base class made this button and the state line. They are placed here because this screen
    // does not call FinishForm.
    row->addWidget(btnRefresh);
    row->addStretch();
    AddRow(buttons);
    AddRow(labState);
    btnSave->hide(); // every operation writes at once
    connect(btnAdd, &QPushButton::clicked, this, &CSetwiseUsers::AddUser);
    connect(btnChange, &QPushButton::clicked, this, &CSetwiseUsers::ChangeUser);
    connect(btnDelete, &QPushButton::clicked, this, &CSetwiseUsers::DeleteUser);
    connect(tableUsers, &QTableWidget::itemSelectionChanged, this, &CSetwiseUsers::OnRowChosen);
}

// Builds the mask from the boxes: Preview and Configuration checked give 1 | 8 = 9.
int CSetwiseUsers::Rights() const
{
    int rights = 0;
    for (int i = 0; i < 4; ++i)
        if (chkRight[i]->isChecked())
            rights |= 1 << i;
    return rights;
}

void CSetwiseUsers::Show(const QByteArray& block)
{
    const UsersBlock b = CSetwiseLink::Read<UsersBlock>(block);
    const int count = qBound(0, int(b.count), kMaxUsers);
    // Set at each read, so the headings and the right names in the rows take the current language
    // then.
    tableUsers->setHorizontalHeaderLabels({m_link->Text("Setwise.User name"), m_link->Text("Setwise.Rights")});
    // The rows must exist before setItem can fill them.
    tableUsers->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        QStringList rights;
        for (int r = 0; r < 4; ++r)
            if (b.user[i].rights & (1 << r))
                rights << m_link->Text(kRights[r]);
        tableUsers->setItem(i, 0, new QTableWidgetItem(NameOf(b.user[i])));
        tableUsers->setItem(i, 1, new QTableWidgetItem(rights.join(QStringLiteral(", "))));
        // The first column carries the number behind the joined names, so OnRowChosen need not
        // parse translated text.
        tableUsers->item(i, 0)->setData(Qt::UserRole, int(b.user[i].rights));
    }
}

void CSetwiseUsers::OnRowChosen()
{
    const QList<QTableWidgetItem*> items = tableUsers->selectedItems();
    // When the selection is cleared the entry fields keep what they hold.
    if (items.isEmpty())
        return;
    // Either cell of the row may come first in the selection, so the name cell is fetched by its
    // row.
    QTableWidgetItem* name = tableUsers->item(items.first()->row(), 0);
    lineName->setText(name->text());
    // A password typed for another account must not be applied to this one.
    linePassword->clear();
    const int rights = name->data(Qt::UserRole).toInt();
    for (int i = 0; i < 4; ++i)
        chkRight[i]->setChecked(rights & (1 << i));
}

// The base class requires this for its Save, whose button is hidden here; through that path it
// acts as Change.
const char* CSetwiseUsers::Fill(QByteArray* block)
{
    return Apply(Change, block);
}

// Makes one operation on a copy of the block and returns the key of the first rule broken. The
// block is written only after all checks pass, so a refusal leaves it as it was read. The password
// is checked for length when adding, or whenever one is typed.
const char* CSetwiseUsers::Apply(Operation op, QByteArray* block) const
{
    UsersBlock b = CSetwiseLink::Read<UsersBlock>(*block);
    b.count = qBound(0, int(b.count), kMaxUsers);
    const QString name = lineName->text().trimmed();
    const QByteArray password = linePassword->text().toUtf8();
    // The comparison is exact, so names that differ only in case are different accounts.
    const int at = Find(b, name);
    // Measured in UTF-8: sixteen letters of two bytes each make 32 bytes and are refused.
    if (name.isEmpty() || name.toUtf8().size() > 31)
        return "Setwise.Enter a user name of at most 31 bytes.";
    if (op == Add && at >= 0)
        return "Setwise.The device already has a user of that name.";
    if (op != Add && at < 0)
        return "Setwise.The device has no user of that name.";
    if ((op == Add || !password.isEmpty()) && (password.size() < 6 || password.size() > 31))
        return "Setwise.A password has 6 to 31 bytes.";
    if (op == Add) {
        if (b.count >= kMaxUsers)
            return "Setwise.The device holds at most 16 users.";
        // With two users the new one takes index 2 and the count becomes 3.
        UserEntry& e = b.user[b.count++];
        // Clears whatever the unused slot held, including its reserved number.
        e = UserEntry{};
        SetText(e.name, sizeof e.name, name.toUtf8());
        SetText(e.password, sizeof e.password, password);
        e.rights = Rights();
    } else if (op == Change) {
        SetText(b.user[at].password, sizeof b.user[at].password, password); // empty keeps it
        b.user[at].rights = Rights();
    } else {
        // Closes the gap by moving later entries down. Deleting index 0 of three moves 1 to 0 and
        // 2 to 1, then clears index 2 and leaves a count of 2.
        for (int i = at; i + 1 < b.count; ++i)
            b.user[i] = b.user[i + 1];
        b.user[--b.count] = UserEntry{};
    }
    // Tested on the finished list, so it stops both deleting the last such user and taking the
    // right away from them. The first user added to an empty list needs the right too.
    if (!AnyConfigurer(b))
        return "Setwise.At least one user must keep the configuration right.";
    CSetwiseLink::Write(block, b);
    std::memset(&b, 0, sizeof b);
    return nullptr;
}

void CSetwiseUsers::Run(Operation op)
{
    // When the operator declines, the returned text counts as an error for Write, which shows it
    // and sends nothing.
    Write([this, op](QByteArray* block) -> const char* {
        const char* wrong = Apply(op, block);
        if (wrong || op != Delete)
            return wrong;
        // Asked once the deletion is known to be possible, before the device is written.
        return DeleteAgreed(lineName->text().trimmed()) ? nullptr : "Setwise.Nothing was deleted.";
    });
    // Cleared whether or not the operation succeeded, so it has to be typed again for the next
    // one.
    linePassword->clear();
}

bool CSetwiseUsers::DeleteAgreed(const QString& name) const
{
    QString question = m_link->Text("Setwise.Delete the device account %1?").arg(name);
    const QString own = m_link->LoginUser();
    // Without a login name from the host the extra warning is left out and the plain question is
    // asked.
    if (!own.isEmpty() && own == name)
        question += QLatin1Char(' ')
            + m_link->Text("Setwise.This client logs in to the device with it: afterwards the device refuses the "
                           "client.");
    return m_link->Ask(question);
}

void CSetwiseUsers::AddUser()
{
    Run(Add);
}

void CSetwiseUsers::ChangeUser()
{
    Run(Change);
}

void CSetwiseUsers::DeleteUser()
{
    Run(Delete);
}
