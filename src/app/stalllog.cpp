#include "app/stalllog.h"

#include <QCoreApplication>
#include <QTime>
#include <QTimer>

void CStallLog::InstallIfAsked()
{
    if (!qEnvironmentVariableIsSet("LUMORA_STALL_LOG"))
        return;
    bool number = false;
    const int bound = qEnvironmentVariableIntValue("LUMORA_STALL_LOG", &number);
    new CStallLog(number && bound > 0 ? bound : 50, QCoreApplication::instance());
}

CStallLog::CStallLog(int boundMs, QObject* parent) : QObject(parent), m_boundMs(boundMs)
{
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &CStallLog::Tick);
    m_timer->start();
    m_since.start();
    qInfo("stall log: event-loop gaps over %d ms are logged", m_boundMs);
}

void CStallLog::Tick()
{
    const qint64 late = m_since.restart() - kTickMs;
    if (late > m_boundMs)
        qInfo("stall: %lld ms, ended at %s", late,
              qPrintable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))));
}
