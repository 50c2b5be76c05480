// userlist.xml: load, save, load again, compare.
#include "fuzzdocument.h"

#include "data/usernamelist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzdoc::RoundTrip<CUserNameList>(
        "userlist.xml", data, size,
        [](CUserNameList& l, const QString& path) { return l.LoadFile(path.toUtf8().constData()) == 0; },
        [](CUserNameList& l, const QString& path) { return l.SaveFile(path.toUtf8().constData()); },
        [](CUserNameList& l) {
            // The next id is part of the content: a save that kept every user but lost the counter
            // would fail the comparison.
            QByteArray out = QByteArray::number(l.NextId()) + '\n';
            USER_LIST_ITEM item;
            // The loop relies on 0 meaning that item was filled; the first other code ends it.
            for (int r = l.GetFirst(item); r == 0; r = l.GetNext(item, false))
                out += QByteArray::number(item.UserID) + ' ' + item.UserName.toUtf8() + '\n';
            return out;
        });
    return 0;
}
