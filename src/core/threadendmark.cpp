#include "core/threadendmark.h"

#include <QObject>

namespace {
// Lives in the ending thread; a deleteLater() outside its event loop is carried out when the
// thread finishes, which is after QThread::finished has been emitted.
class CEndMarker : public QObject
{
public:
    explicit CEndMarker(std::atomic<bool>* ended) : m_ended(ended) {}
    ~CEndMarker() override { m_ended->store(true, std::memory_order_release); }

private:
    std::atomic<bool>* m_ended;
};
} // namespace

void CThreadEndMark::Arm()
{
    (new CEndMarker(&m_ended))->deleteLater();
}

void CThreadEndMark::Joined() const
{
    (void)m_ended.load(std::memory_order_acquire);
}
