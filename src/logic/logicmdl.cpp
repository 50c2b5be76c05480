/*
 * Routes envelopes between the GUI and the module threads, and owns those threads from start to
 * stop. The constructor makes the modules from the factory map, starts them and then starts
 * itself. A GUI message enters through PostFromUi, gets its destination from its code and is
 * passed on by OnRoute; what is addressed to the GUI leaves through the callback. Shutdown has two
 * forms: the destructor waits as long as it takes, while StopWithin gives up after a time and may
 * leave the object alive for good.
 */
#include "logic/logicmdl.h"

#include "core/appcontext.h"
#include "core/innermsgcodecs.h"
#include "core/playbackrecords.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>

#include <atomic>

namespace {

// Set by StopWithin and not cleared again; atomic, so another thread may ask AnyLeft.
std::atomic<bool> g_anyLeft{false};

// Built on first use, as is the map below, so a factory can be registered before this file's own
// globals are set up.
QMutex& FactoryMutex()
{
    static QMutex mutex;
    return mutex;
}

CLogicMdl::FactoryMap& Factories()
{
    static CLogicMdl::FactoryMap map;
    return map;
}

// Null for an id that has no factory and for one registered with an empty function.
std::unique_ptr<CProcessBase> MakeModule(const CLogicMdl::FactoryMap& factories, int id, CProcessBase* router)
{
    auto it = factories.find(id);
    if (it == factories.end() || !*it)
        return nullptr;
    return (*it)(router);
}

// A thread that does not end in time is reported, then still joined: destroying it while it
// runs, or leaving it with a dangling router, would be worse than a slow exit.
void StopAndJoin(CProcessBase* thread)
{
    // The limited wait only decides whether the warning is logged; the second one has no limit.
    if (!thread->Stop(CLogicMdl::kStopWaitMs)) {
        qWarning() << "logic thread did not stop within" << CLogicMdl::kStopWaitMs << "ms; still waiting";
        thread->Stop(CProcessBase::kWaitForever);
    }
}

} // namespace

// A second factory for the same id replaces the first. A router already made does not notice, as
// it was built from a copy of the map.
void CLogicMdl::RegisterModuleFactory(int moduleId, ModuleFactory factory)
{
    QMutexLocker lock(&FactoryMutex());
    Factories().insert(moduleId, std::move(factory));
}

CLogicMdl::FactoryMap CLogicMdl::RegisteredFactories()
{
    QMutexLocker lock(&FactoryMutex());
    return Factories();
}

CLogicMdl::CLogicMdl() : CLogicMdl(RegisteredFactories())
{
}

CLogicMdl::CLogicMdl(const FactoryMap& factories) : CProcessBase(nullptr, true)
{
    // Done before a thread starts, so the types are known by the time records cross threads.
    RegisterLogicMetaTypes();
    m_realPlay = MakeModule(factories, MODULE_REALPLAY, this);
    m_login = MakeModule(factories, MODULE_LOGIN, this);
    m_configure = MakeModule(factories, MODULE_CONFIGURE, this);
    m_talk = MakeModule(factories, MODULE_TALK, this);
    m_playback = MakeModule(factories, MODULE_PLAYBACK, this);
    // The module pointers are all set before the first thread starts and stay unchanged until the
    // destructor has joined the threads, so Module reads them without a lock.
    for (auto* m : {&m_realPlay, &m_login, &m_configure, &m_talk, &m_playback}) {
        if (*m)
            (*m)->Start(QThread::InheritPriority);
    }
    Start(QThread::InheritPriority);
}

CLogicMdl::~CLogicMdl()
{
    // Router first, so nothing is forwarded to a module that is being stopped; what modules
    // post from now on stays in the router's queue and is discarded with it.
    StopAndJoin(this);
    for (auto* m : {&m_realPlay, &m_login, &m_configure, &m_talk, &m_playback}) {
        if (*m)
            StopAndJoin(m->get());
    }
    // Modules are freed only after every thread here has been joined, so none of these threads can
    // still be using one.
    m_realPlay.reset();
    m_configure.reset();
    m_talk.reset();
    m_playback.reset();
    m_login.reset();
}

bool CLogicMdl::StopWithin(int ms, QStringList* held)
{
    // Every stop is asked for first, so each thread ends as soon as its envelope in hand does.
    const struct
    {
        CProcessBase* thread;
        const char* name;
    } threads[] = {{this, "router"},         {m_realPlay.get(), "live view"},
                   {m_login.get(), "login"}, {m_configure.get(), "configuration"},
                   {m_talk.get(), "talk"},   {m_playback.get(), "playback"}};
    for (const auto& t : threads)
        if (t.thread)
            t.thread->Stop(0);
    // The threads share one budget: if the router takes 3000 of 5000 ms, 2000 are left for the
    // modules together. When it is used up, the rest are still asked with a wait of 0, so one that
    // has already ended is not named. A negative ms counts as 0, because Qt would take it as no
    // limit.
    QDeadlineTimer deadline(qMax(0, ms));
    QStringList names;
    for (const auto& t : threads)
        if (t.thread && !t.thread->Stop(qMax<qint64>(0, deadline.remainingTime())))
            names << QLatin1String(t.name);
    if (names.isEmpty())
        return true;
    qWarning().noquote() << "logic threads did not stop within" << ms << "ms:" << names.join(QStringLiteral(", "))
                         << "(a folder or a device does not answer); left to end by themselves";
    if (held)
        *held = names;
    g_anyLeft = true;
    // Kept by a reference nobody drops: the process ends anyway.
    if (std::shared_ptr<CLogicMdl> self = weak_from_this().lock())
        new std::shared_ptr<CLogicMdl>(std::move(self));
    return false;
}

bool CLogicMdl::AnyLeft()
{
    return g_anyLeft.load();
}

// A code outside the five ranges goes to the router itself, whose OnRequest answers -1.
int CLogicMdl::ModuleForCode(int code)
{
    using namespace InnerMsgCode;
    if (code >= kRealPlayFirst && code <= kRealPlayLast)
        return MODULE_REALPLAY;
    if (code >= kLoginFirst && code <= kLoginLast)
        return MODULE_LOGIN;
    if (code >= kConfigureFirst && code <= kConfigureLast)
        return MODULE_CONFIGURE;
    if (code >= kTalkFirst && code <= kTalkLast)
        return MODULE_TALK;
    if (code >= kPlaybackFirst && code <= kPlaybackLast)
        return MODULE_PLAYBACK;
    return MODULE_ROUTER;
}

CProcessBase* CLogicMdl::Module(int moduleId) const
{
    switch (moduleId) {
    case MODULE_REALPLAY: return m_realPlay.get();
    case MODULE_TALK: return m_talk.get();
    case MODULE_PLAYBACK: return m_playback.get();
    case MODULE_CONFIGURE: return m_configure.get();
    case MODULE_LOGIN: return m_login.get();
    default: return nullptr;
    }
}

void CLogicMdl::PostFromUi(const Inner_Msg_t* msg)
{
    if (!msg)
        return;
    Inner_Envelope_t env;
    env.msg = *msg;
    env.source = MODULE_GUI;
    env.dest = ModuleForCode(msg->code);
    PostMsg(this, env);
}

// Waits while a callback is running, so once this returns the old callback and its user pointer
// are no longer used. For the same reason a callback must not call this itself: the mutex is not
// recursive and would block for good.
void CLogicMdl::SetNotifyCallback(NotifyCallback callback, void* user)
{
    QMutexLocker lock(&m_callbackMutex);
    m_callback = callback;
    m_callbackUser = user;
}

// Without a callback the message is dropped.
void CLogicMdl::DeliverToUi(const Inner_Msg_t& msg)
{
    QMutexLocker lock(&m_callbackMutex);
    if (m_callback)
        m_callback(&msg, m_callbackUser);
}

void CLogicMdl::ReplyNoModule(const Inner_Envelope_t& env)
{
    // Without an answer the sender's pending copy would wait for its time-out.
    if (env.msg.kind == MSG_KIND_REQUEST)
        AutoReply(env, -1);
}

void CLogicMdl::OnRoute(const Inner_Envelope_t& env)
{
    switch (env.dest) {
    case MODULE_REALPLAY:
    case MODULE_TALK:
    case MODULE_PLAYBACK:
    case MODULE_CONFIGURE:
    case MODULE_LOGIN:
        if (CProcessBase* target = Module(env.dest))
            PostMsg(target, env);
        else
            ReplyNoModule(env);
        return;
    case MODULE_GUI: DeliverToUi(env.msg); return;
    default:
        // The router's own messages; it answers no request itself, so requests get -1
        // instead of leaving the sender waiting.
        HandleByKind(env);
        return;
    }
}

int CLogicMdl::OnRequest(const Inner_Envelope_t&)
{
    return -1;
}

// Acts on the disconnect notice alone and ignores other codes with 0.
int CLogicMdl::OnNotify(const Inner_Envelope_t& env)
{
    if (env.msg.code != InnerMsgCode::kDeviceDisconnected)
        return 0;
    InnerMsgCodec::DeviceGone gone;
    if (!InnerMsgCodec::Decode(env.msg, &gone))
        return InnerMsgCodec::Dropped(env.msg);
    // One notice becomes two, each with the code its receiver knows and the same device id, so
    // live view and talk both let go of the device.
    const struct
    {
        int module;
        int code;
    } fanOut[] = {{MODULE_REALPLAY, InnerMsgCode::kRealPlayCloseDevice}, {MODULE_TALK, InnerMsgCode::kTalkCloseDevice}};
    for (const auto& f : fanOut) {
        Inner_Envelope_t out;
        out.msg = InnerMsgCodec::Encode(InnerMsgCodec::DeviceGone{f.code, gone.deviceId});
        out.source = MODULE_ROUTER;
        out.dest = f.module;
        PostMsg(Module(f.module), out);
    }
    return 0;
}

// Runs for each router made; registering a type again just returns the id it has.
void RegisterLogicMetaTypes()
{
    qRegisterMetaType<Inner_Msg_t>("Inner_Msg_t");
    qRegisterMetaType<VG_Record_Result_Info>("VG_Record_Result_Info");
}
