#pragma once
// A live view page's surroundings for tests that run it against the device handle without a main
// window: posts go through the handle's window, the main window's notices are not followed, and
// the page's questions and notices go to the test.
#include "handles/devicehandle.h"
#include "handles/handlewindow.h"
#include "pages/liveview/liveviewenv.h"

#include <functional>

inline CLiveViewEnv QuietLiveEnv(COrganizationData* store, CDeviceHandle* handle, CHandleWindow* window,
                                 std::function<bool(const QString&)> ask, std::function<void(const QString&)> inform)
{
    CLiveViewEnv env;
    env.store = store;
    env.handle = handle;
    env.post = [window](Inner_Msg_t* m) { return window->PostInnerMessage(m); };
    env.setActiveWnd = [](int) {};
    env.freshRtMonitor = [](int) {};
    env.updateView = [] {};
    env.listenWindow = [](QObject*, const CLiveViewEnv::WindowListener&) {};
    env.reportLayout = [](int, int) {};
    env.ask = std::move(ask);
    env.inform = std::move(inform);
    env.mapPageBuilt = false;
    env.tourPageBuilt = false;
    return env;
}
