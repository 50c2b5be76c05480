#include "core/recordingwrites.h"

CWriteRate& CRecordingWrites::Rate()
{
    // Never destroyed: entries of static objects may end after it would.
    static CWriteRate* rate = new CWriteRate;
    return *rate;
}
