/*
 * Passes each call straight to the simulator fixture, which this object owns from construction on.
 * The fixture's header is included here alone, so users of the class never see its records.
 */
#include "simdevices.h"

#include "simfixture.h"

CSimDevices::CSimDevices() : m_sim(std::make_unique<CSimFixture>())
{
}
// Defined here because unique_ptr can delete the fixture only where its type is complete.
CSimDevices::~CSimDevices() = default;
bool CSimDevices::Start(const QString& rosterTemplate, int keepAliveMs)
{
    return m_sim->Start(rosterTemplate, keepAliveMs);
}
int CSimDevices::Stop()
{
    return m_sim->Stop();
}
QString CSimDevices::Control(const QString& command)
{
    return m_sim->Control(command);
}
QString CSimDevices::Address(int n) const
{
    return m_sim->Address(n);
}
int CSimDevices::Port(int n) const
{
    return m_sim->Port(n);
}
int CSimDevices::ServicePort() const
{
    return m_sim->ServicePort();
}
QString CSimDevices::ErrorText() const
{
    return m_sim->ErrorText();
}
int CSimDevices::FreePort(const QString& address)
{
    return CSimFixture::FreePort(address);
}
QByteArray CSimDevices::Log()
{
    return m_sim->Log();
}
