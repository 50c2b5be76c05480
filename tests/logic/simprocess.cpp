/*
 * Hands the calls of logic tests on to a simulator fixture created with the object and destroyed
 * with it.
 */
#include "simprocess.h"

#include "simfixture.h"

CSimProcess::CSimProcess() : m_sim(std::make_unique<CSimFixture>())
{
}
// The fixture is an incomplete type in the header, so the destructor has to be generated here.
CSimProcess::~CSimProcess() = default;
bool CSimProcess::Start(const QString& rosterTemplate, int keepAliveMs)
{
    return m_sim->Start(rosterTemplate, keepAliveMs);
}
QString CSimProcess::Control(const QString& command)
{
    return m_sim->Control(command);
}
QString CSimProcess::Address(int n) const
{
    return m_sim->Address(n);
}
int CSimProcess::ControlPort() const
{
    return m_sim->ControlPort();
}

int CSimProcess::Port(int n) const
{
    return m_sim->Port(n);
}
int CSimProcess::ServicePort() const
{
    return m_sim->ServicePort();
}
QString CSimProcess::ErrorText() const
{
    return m_sim->ErrorText();
}
