#pragma once
// The test UI scene (data/UI/TestScene.json, made like the game's own UI scene): the three
// managers, the dimming manager, panels, popups and overlays. Every manager event is recorded
// with the real time it came at.

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "navigation/async_popup_view.h"
#include "navigation/blacken_manager.h"
#include "navigation/nav.h"
#include "navigation/navigation_template_types.h"
#include "navigation/overlay_manager.h"
#include "navigation/panel_manager.h"
#include "navigation/popup_manager.h"
#include "platform/resources/resources.h"
#include "platform/setup/platform_template_types.h"
#include "tests/foundation/foundation_state.h"
#include "tests/support/ui_helpers.h"

namespace navigation_test {

using namespace TovanNavigation;

class TestPanel : public PanelView {};

class TestPopup : public PopupView {
 public:
  std::any restoredWith;
  int restores = 0;

 protected:
  void Restore(const std::any& info) override {
    restoredWith = info;
    ++restores;
    PopupView::Restore(info);
  }
};

class TestOverlay : public OverlayView {};

// Loads for `loadSeconds` of real time; may refuse to open.
class TestAsyncPopup : public AsyncPopupView {
 public:
  static inline double loadSeconds = 0.5;
  static inline bool conditionsMet = true;
  int loads = 0;
  bool shown() const { return gameObject().activeSelf(); }

 protected:
  bool CheckRequiredConditions(const AsyncPopupParamsPtr&) override { return conditionsMet; }
  engine::Routine InitializeContent() override {
    ++loads;
    co_yield engine::WaitForSecondsRealtime(loadSeconds);
  }
};

class NavigationFixture : public testing_support::UiFixture {
 protected:
  NavigationFixture() {
    ResetProcessState();
    TovanLog::TovLog::IsDebugModeOn = true;  // the managers' log lines are part of what is checked
    engine::RegisterPlatformTemplateTypes(registry);
    RegisterNavigationTemplateTypes(registry);
    registry.Component<TestPanel, PanelView>("TestPanel");
    registry.Component<TestPopup, PopupView>("TestPopup");
    registry.Component<TestOverlay, OverlayView>("TestOverlay");
    registry.Component<TestAsyncPopup, AsyncPopupView>("TestAsyncPopup");
    engine::Resources::SetRoot(RUNNER_NAVIGATION_TEST_DATA);
    engine::Resources::SetRegistry(&registry);
    const auto scene = engine::Resources::Load("UI/TestScene");
    if (scene == nullptr) {
      ADD_FAILURE() << "the test UI scene did not load";
      return;
    }
    ui = engine::Instantiate(*scene);
    RunFrames(1);  // the managers start
    Listen();
  }
  ~NavigationFixture() override {
    engine::Resources::SetRegistry(nullptr);
    ResetProcessState();
  }

  PanelManager& panels() { return *Nav::Panel(); }
  PopupManager& popups() { return *Nav::Popup(); }
  OverlayManager& overlays() { return *Nav::Overlay(); }
  template <class T = ContentBase>
  T& View(const std::string& path) {
    engine::Transform* t = ui->transform().Find(path);
    EXPECT_NE(t, nullptr) << path;
    return *t->GetComponent<T>();
  }
  engine::Transform& Object(const std::string& path) { return *ui->transform().Find(path); }

  // Events since the last Take, in order.
  std::vector<std::string> Take() {
    times.clear();
    return std::exchange(events, {});
  }
  // The real time at which an event came, or -1.
  double TimeOf(const std::string& event) const {
    for (std::size_t i = 0; i < events.size(); ++i)
      if (events[i] == event) return times[i];
    return -1;
  }
  double Now() { return world().time().RealtimeSinceStartup(); }
  // Frames of 1/60 s until the predicate holds (or the time is up); true when it held.
  template <class Predicate>
  bool RunUntil(Predicate&& holds, double seconds = 10) {
    for (double t = 0; t < seconds; t += kFrame) {
      if (static_cast<bool>(holds())) return true;
      RunFrames(1);
    }
    return static_cast<bool>(holds());
  }

  engine::TemplateRegistry registry;
  engine::GameObject* ui = nullptr;
  std::vector<std::string> events;
  std::vector<double> times;

 private:
  // ctest runs each case in a process of its own; this makes a whole-binary run as clean.
  static void ResetProcessState() {
    testing_support::ResetFoundationState();
    Nav::ResetForTesting();
    TestAsyncPopup::loadSeconds = 0.5;
    TestAsyncPopup::conditionsMet = true;
  }
  void Record(const std::string& what) {
    events.push_back(what);
    times.push_back(Now());
  }
  void Listen() {
    struct Named {
      ContentManagerBase* manager;
      const char* name;
    };
    for (const Named m : {Named{&panels(), "Panel"}, Named{&popups(), "Popup"}, Named{&overlays(), "Overlay"}}) {
      const std::string n = m.name;
      m.manager->Opening.Subscribe([this, n](const std::string& t) { Record(n + ".Opening(" + t + ")"); });
      m.manager->Opened.Subscribe([this, n](const std::string& t) { Record(n + ".Opened(" + t + ")"); });
      m.manager->Closing.Subscribe([this, n](const std::string& t) { Record(n + ".Closing(" + t + ")"); });
      m.manager->Closed.Subscribe([this, n](const std::string& t) { Record(n + ".Closed(" + t + ")"); });
      m.manager->ActiveViewChanged.Subscribe([this, n](const std::string& t) { Record(n + ".ActiveViewChanged(" + t + ")"); });
    }
    popups().IncomingPopupScreen.Subscribe([this] { Record("Popup.Incoming"); });
    popups().AllPopupsClosed.Subscribe([this] { Record("Popup.AllClosed"); });
  }
};

}  // namespace navigation_test
