// The frame runs the systems in the order they were installed, so the order
// install_modules gives them is part of how every frame goes: input first,
// the host's late answers, then scenes, the simulation, the UI, drawing and
// last the store's commit of what the frame wrote.
#include "engine/runtime/runtime.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/host/desktop_host.h"
#include "engine/host/host.h"
#include "engine/input/input.h"
#include "engine/nav/navigation.h"
#include "engine/net/download.h"
#include "engine/net/open_url.h"
#include "engine/physics2d/physics2d.h"
#include "engine/physics3d/physics3d.h"
#include "engine/render/canvas.h"
#include "engine/render/renderer.h"
#include "engine/runtime/desktop_overlay.h"
#include "engine/scene/scene.h"
#include "engine/store/store_system.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace eng {
namespace {

template <class T>
std::function<bool(System&)> is() {
  return [](System& s) { return dynamic_cast<T*>(&s) != nullptr; };
}

TEST(Runtime, InstallsTheModulesInFrameOrderForTheProgramAndForTests) {
  struct Case {
    const char* name;
    bool scripted_host, overlay;
  };
  for (Case c : {Case{"tests: the scripted host", true, false},
                 Case{"the window: the desktop host with its overlay", false, true}}) {
    SCOPED_TRACE(c.name);
    World w;
    RuntimeConfig config;
    config.scripted_host = c.scripted_host;
    config.host_overlay = c.overlay;
    install_modules(w, config);
    std::vector<std::pair<const char*, std::function<bool(System&)>>> want = {
        {"input", is<Input>()},           {"host", is<Host>()},
        {"scenes", is<Scenes>()},         {"downloads", is<Downloads>()},
        {"links", is<UrlOpener>()},       {"tweens", is<Tweens>()},
        {"2D physics", is<Physics2D>()},  {"3D physics", is<Physics3D>()},
        {"navigation", is<Navigation>()}, {"audio", is<Audio>()},
        {"canvas", is<Canvas2D>()},       {"UI", is<UiSystem>()},
    };
    if (c.overlay) want.emplace_back("host overlay", is<DesktopOverlay>());
    want.emplace_back("renderer", is<Renderer>());
    want.emplace_back("store", is<StoreSystem>());
    std::vector<System*> got;
    w.for_each_system([&](System& s) { got.push_back(&s); });
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(want[i].second(*got[i])) << want[i].first;
    EXPECT_EQ(c.scripted_host, dynamic_cast<ScriptedHost*>(got[1]) != nullptr);
  }
}

}  // namespace
}  // namespace eng
