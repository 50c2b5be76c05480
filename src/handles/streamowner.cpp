#include "handles/streamowner.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<CStreamOwner*>& Owners()
{
    static std::vector<CStreamOwner*> owners;
    return owners;
}
} // namespace

CStreamOwner::CStreamOwner()
{
    Owners().push_back(this);
}

CStreamOwner::~CStreamOwner()
{
    auto& owners = Owners();
    owners.erase(std::remove(owners.begin(), owners.end(), this), owners.end());
}

void CStreamOwner::EndAllStreams()
{
    // Ending one owner's streams may delete or make another (a page closing a dialog of its own):
    // the list is searched again for the oldest owner not asked yet after every answer.
    for (;;) {
        const auto& owners = Owners();
        const auto next = std::find_if(owners.begin(), owners.end(), [](const CStreamOwner* o) { return !o->m_ended; });
        if (next == owners.end())
            return;
        CStreamOwner* owner = *next;
        owner->m_ended = true;
        owner->EndStreams();
    }
}

int CStreamOwner::Count()
{
    return int(Owners().size());
}
