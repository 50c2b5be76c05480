#pragma once

#include "logic/processbase.h"

#include <QMap>
#include <QStringList>
#include <QMutex>

#include <functional>
#include <memory>

// Root and hub of the logic layer. Owns the module threads (live view, login, configuration,
// talk, playback), takes every message from the GUI (PostFromUi), forwards module traffic by
// destination, and delivers what is addressed to the GUI through the registered callback.
//
// Modules are made by factories registered per module id (RegisterModuleFactory, process-wide,
// or a factory map handed to the constructor). A module id without a factory has no module:
// requests sent to it are answered -1.
// Registers the records that cross threads by value with Qt's meta-type system.
void RegisterLogicMetaTypes();

class CLogicMdl : public CProcessBase, public std::enable_shared_from_this<CLogicMdl>
{
public:
    // Called on the router's thread with its callback mutex held: copy the message and return.
    typedef int (*NotifyCallback)(const Inner_Msg_t* msg, void* user);
    // Makes the module for one id; router is the module's router.
    using ModuleFactory = std::function<std::unique_ptr<CProcessBase>(CProcessBase* router)>;
    using FactoryMap = QMap<int, ModuleFactory>;

    // Uses the factories registered with RegisterModuleFactory.
    CLogicMdl();
    explicit CLogicMdl(const FactoryMap& factories);
    ~CLogicMdl() override;

    static void RegisterModuleFactory(int moduleId, ModuleFactory factory);
    static FactoryMap RegisteredFactories();

    // The GUI's only way in. Keeps kind and sequence id; chooses the destination by code.
    void PostFromUi(const Inner_Msg_t* msg);
    void SetNotifyCallback(NotifyCallback callback, void* user);

    // Destination module of a code coming from the GUI (MODULE_ROUTER for codes outside the ranges).
    static int ModuleForCode(int code);

    // The module for an id, or null (no factory, or an id that has none).
    CProcessBase* Module(int moduleId) const;

    // The most the close waits for the layer's threads, together.
    static constexpr int kStopWaitMs = 5000;
    // Stops the router, then the modules, waiting ms at most for them together; false when one
    // did not end (held in a call to a folder or a device that does not answer): held names them.
    // A layer a shared_ptr owns (the program's) is then never freed, as that thread still uses it
    // when its call returns; another owner must not free it before the thread ended.
    bool StopWithin(int ms, QStringList* held = nullptr);
    // A StopWithin of this process left a thread: what the layer reaches (the store, the decode
    // service, the players' ports) must stay alive until the process ends.
    static bool AnyLeft();

protected:
    void OnRoute(const Inner_Envelope_t& env) override;
    int OnRequest(const Inner_Envelope_t& env) override;
    int OnNotify(const Inner_Envelope_t& env) override;

private:
    void DeliverToUi(const Inner_Msg_t& msg);
    void ReplyNoModule(const Inner_Envelope_t& env);

    std::unique_ptr<CProcessBase> m_realPlay;
    std::unique_ptr<CProcessBase> m_login;
    std::unique_ptr<CProcessBase> m_configure;
    std::unique_ptr<CProcessBase> m_talk;
    std::unique_ptr<CProcessBase> m_playback;

    NotifyCallback m_callback = nullptr;
    QMutex m_callbackMutex;
    void* m_callbackUser = nullptr;
};
