#pragma once

// What the configuration module relies on from the host of the remote device-configuration
// library. The host posts read and write requests (262, 263) and an upgrade request (277) and
// waits for their replies.
//
// No address travels in those messages: the host registers its buffers (QByteArray) and itself
// (as a CRemoteCfgHost) with CObjectRegistry and puts the ids into the requests. A buffer stays
// registered, valid and untouched until the reply of its request has arrived.
class CRemoteCfgHost
{
public:
    virtual ~CRemoteCfgHost() = default;

    // The replies to 262 and 263, passed on by the main window's dispatcher: the sequence id of
    // the answered request, two values the host does not use, and the reply's result. Only the
    // reply whose sequence id the host keeps ends its wait.
    virtual void OnGetParamAck(int sequence, int value1, int value2, int result) = 0;
    virtual void OnSetParamAck(int sequence, int value1, int value2, int result) = 0;

    // Progress of a firmware upgrade, called on a device SDK thread: the login handle of the
    // upgraded device, the state (0 running, 1 done, -1 failed) and two positions.
    virtual void OnUpgradeProgress(int loginHandle, int state, int position1, int position2) = 0;
};
