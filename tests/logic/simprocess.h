#pragma once
// The device simulator for logic tests. The client's records and the device SDK's header share
// names, so the simulator fixture stays behind this wrapper.
#include <QString>

#include <memory>

class CSimFixture;

class CSimProcess
{
public:
    CSimProcess();
    ~CSimProcess();
    bool Start(const QString& rosterTemplate, int keepAliveMs);
    QString Control(const QString& command);
    QString Address(int n) const;
    int Port(int n) const;
    int ServicePort() const;
    // Where a client of its own may send control commands, one line each.
    int ControlPort() const;
    QString ErrorText() const;

private:
    std::unique_ptr<CSimFixture> m_sim;
};
