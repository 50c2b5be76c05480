/*
 * Keeps one window's channels in order and walks them with two independent cursors: one for
 * GetFirstChannel and GetNextChannel, one for the tour. The window owns its channels, so pointers
 * it hands out last only until RemoveChannel, ClearChannels or the destructor.
 */
#include "data/xmlwindow.h"

#include "data/listwalk.h"

XMLWindow::XMLWindow(int number) : m_number(number)
{
}

XMLWindow::~XMLWindow() = default;

XMLChannel* XMLWindow::AddChannel(int id, int no, int subStream, int timeSpan, int presetPos)
{
    m_channels.push_back(std::make_unique<XMLChannel>(id, no, subStream, timeSpan, presetPos));
    return m_channels.back().get();
}

int XMLWindow::AddChannelObject(XMLChannel* channel)
{
    if (!channel)
        return -1;
    // Ownership passes to the window here; the caller must not delete the channel afterwards.
    m_channels.emplace_back(channel);
    return 0;
}

int XMLWindow::RemoveChannel(int id, int no)
{
    for (size_t i = 0; i < m_channels.size(); ++i) {
        // Only the first match goes; a duplicate id and number stays for another call.
        if (m_channels[i]->id == id && m_channels[i]->no == no) {
            m_channels.erase(m_channels.begin() + static_cast<long>(i));
            // Cursors past the removed channel shift with the list; one on it goes to the end.
            listwalk::Removed(m_cursor, static_cast<int>(i));
            listwalk::Removed(m_tourCursor, static_cast<int>(i));
            return 0;
        }
    }
    return -1;
}

void XMLWindow::ClearChannels()
{
    m_channels.clear();
    ResetCursors();
}

XMLChannel* XMLWindow::GetFirstChannel()
{
    return listwalk::First(m_channels, m_cursor);
}

XMLChannel* XMLWindow::GetNextChannel()
{
    return listwalk::Next(m_channels, m_cursor);
}

XMLChannel* XMLWindow::GetTourChannel(bool next)
{
    if (m_channels.empty())
        return nullptr;
    // With three channels and the cursor at 2, the step gives 3 and falls through to 0. A cursor
    // at -1 also restarts at 0.
    if (next && m_tourCursor >= 0 && ++m_tourCursor < static_cast<int>(m_channels.size()))
        return m_channels[m_tourCursor].get();
    m_tourCursor = 0;
    return m_channels[0].get();
}

int XMLWindow::GetTotalTimeSpan()
{
    int total = 0;
    // This moves the shared walk cursor, so calling it inside a GetFirstChannel/GetNextChannel
    // loop disturbs that loop.
    for (XMLChannel* c = GetFirstChannel(); c; c = GetNextChannel())
        total += c->timeSpan;
    return total;
}

void XMLWindow::ResetCursors()
{
    m_cursor = -1;
    m_tourCursor = -1;
}

XMLWindow* XMLWindow::Clone() const
{
    auto* copy = new XMLWindow(m_number);
    for (const auto& c : m_channels)
        copy->m_channels.emplace_back(c->Clone());
    // The caller owns the copy, whose cursors start at -1 whatever this window's are.
    return copy;
}
