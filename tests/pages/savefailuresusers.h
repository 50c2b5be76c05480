#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <sys/resource.h>

#include <functional>
#include <memory>
#include <vector>

class COrganizationData;
class QTreeWidget;

// The save failure table's cases. The users page is built in a file of its own: its channel-right
// map and the device handle's right enum share a name.
namespace savefailures {

constexpr rlim_t kLimit = 8 * 1024;
// A comment the documents keep as they are; it takes a document past the file size limit, and past
// the write buffer, so the write fails where it is made.
inline const QByteArray kPadding = "<!--" + QByteArray(3 * kLimit, 'p') + "-->";

// One save under test: the documents it writes, what the page shows, and the operator's steps.
struct SaveCase
{
    QStringList files;
    std::function<QStringList()> shown;
    std::function<void()> act;
    std::function<void()> after = [] {}; // checks of the page's own state after the failure
};

// Items of a tree, children indented.
QStringList TreeTexts(const QTreeWidget* tree);

// "user add", "user modify", "role modify" or "role delete" on the users page over roles admin (1)
// and operators (2) with the user op1; the document the step cannot write is padded past kLimit.
SaveCase UsersCase(const QString& step, COrganizationData* store, std::function<void(const QString&)> told,
                   std::vector<std::unique_ptr<QWidget>>& pages);

} // namespace savefailures
