#pragma once
// The simulator fixture behind a header of its own: the SDK stand-in's header, which the fixture
// includes, declares records under the same names as the data store.
#include <QString>

#include <memory>

class CSimFixture;

class CSimDevices
{
public:
    CSimDevices();
    ~CSimDevices();
    bool Start(const QString& rosterTemplate, int keepAliveMs = 300);
    int Stop();
    QString Control(const QString& command);
    QString Address(int n) const;
    int Port(int n) const;
    int ServicePort() const;
    QString ErrorText() const;
    QByteArray Log();
    static int FreePort(const QString& address);

private:
    std::unique_ptr<CSimFixture> m_sim;
};
