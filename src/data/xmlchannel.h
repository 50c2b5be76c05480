#pragma once

#include <cstdint>

// One channel in the ring of a tour window.
class XMLChannel
{
public:
    XMLChannel() = default;
    XMLChannel(int id_, int no_, int subStream_, int timeSpan_, int presetPos_)
        : id(id_), no(no_), subStream(subStream_), timeSpan(timeSpan_), presetPos(presetPos_)
    {
    }
    virtual ~XMLChannel() = default;

    XMLChannel* Clone() const { return new XMLChannel(*this); }

    int32_t id = 0;        // device id
    int32_t no = -1;       // channel number, -1 for none
    int32_t subStream = 0; // stream choice handed to the window opener
    int32_t timeSpan = 0;  // dwell time in seconds
    int32_t presetPos = -1;
};
