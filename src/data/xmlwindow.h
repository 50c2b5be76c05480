#pragma once

#include "data/xmlchannel.h"

#include <memory>
#include <vector>

// One window of a tour task: a ring of channels shown one after the other.
class XMLWindow
{
public:
    explicit XMLWindow(int number);
    virtual ~XMLWindow();

    int GetNumber() const { return m_number; }
    void SetNumber(int number) { m_number = number; }

    XMLChannel* AddChannel(int id, int no, int subStream, int timeSpan, int presetPos);
    int AddChannelObject(XMLChannel* channel);
    int RemoveChannel(int id, int no);
    void ClearChannels();
    XMLChannel* GetFirstChannel();
    XMLChannel* GetNextChannel();
    // Steps the tour ring: false restarts at the first channel, true moves on and wraps at the end.
    XMLChannel* GetTourChannel(bool next);
    int GetChannelCount() const { return static_cast<int>(m_channels.size()); }
    int GetTotalTimeSpan();
    void ResetCursors();
    XMLWindow* Clone() const;

private:
    int m_number;
    std::vector<std::unique_ptr<XMLChannel>> m_channels;
    int m_cursor = -1;     // -1: at the end
    int m_tourCursor = -1; // -1: at the end
};
