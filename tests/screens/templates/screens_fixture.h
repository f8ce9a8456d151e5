#pragma once
// ScreensFixture: the ads fixture (back-end client on scripted HTTP, the mediation stand-in, the
// ads object as the boot scene has it) with the test UI scene: the three managers, the dimming
// manager and the shipped template views under the popup and overlay roots. The app's load-time
// steps run as at start, so the two controllers listen as they do in the game.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "attribution/tov_facebook_controller.h"
#include "navigation/nav.h"
#include "navigation/navigation_template_types.h"
#include "navigation/overlay_manager.h"
#include "navigation/popup_manager.h"
#include "platform/core/app_load.h"
#include "platform/resources/resources.h"
#include "platform/resources/template.h"
#include "platform/sdk/appsflyer/appsflyer_sdk.h"
#include "platform/sdk/facebook/facebook_sdk.h"
#include "platform/setup/platform_template_types.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_input_module.h"
#include "screens/templates/ad_ui_controller.h"
#include "screens/templates/common_ui_controller.h"
#include "screens/templates/place_screen_templates.h"
#include "screens/templates/screen_template_types.h"
#include "tests/ads/ads_fixture.h"
#include "tests/foundation/foundation_state.h"

namespace screens_test {

// The shipped data folder, and this folder's test scene beside it.
inline std::filesystem::path TestFolder() { return std::filesystem::path(__FILE__).parent_path(); }
inline std::string ShippedDataFolder() { return (TestFolder().parent_path().parent_path().parent_path() / "data").string(); }

// The load-time controllers and their managers as at process start.
inline void ResetScreens() {
  TovanTemplates::CommonUiController::ResetForTesting();
  TovanTemplates::AdUiController::ResetForTesting();
  TovanFacebook::TovFacebookController::ResetForTesting();
  facebook::FacebookSdk::ResetForTesting();
  appsflyer::AppsFlyerSdk::ResetForTesting();
  TovanNavigation::Nav::ResetForTesting();
  engine::AppLoad::ResetForTesting();
}

class ScreensFixture : public testing_support::AdsFixture {
 protected:
  ScreensFixture() {
    ResetScreens();
    engine::RegisterPlatformTemplateTypes(registry);
    TovanNavigation::RegisterNavigationTemplateTypes(registry);
    TovanTemplates::RegisterScreenTemplateTypes(registry);
    previousRoot_ = engine::Resources::Root();
    engine::Resources::SetRoot(ShippedDataFolder());  // the shipped view templates
    engine::Resources::SetRegistry(&registry);
    engine::AppLoad::Run();
    LoadSdk();  // tests may load other settings before they go online
    ads = &MakeAds();
    ui = LoadScene();
    if (ui == nullptr) return;
    EXPECT_TRUE(TovanTemplates::PlaceScreenTemplates(*ui->transform().Find("Popups"), *ui->transform().Find("Overlays"),
                                                     popups(), overlays()));
    RunFrames(1);  // the managers start
  }
  ~ScreensFixture() override {
    engine::Resources::SetRegistry(nullptr);
    engine::Resources::ClearCache();
    engine::Resources::SetRoot(previousRoot_);
    ResetScreens();
  }

  // The test scene (managers, roots, the dimming background), read from the tests' folder.
  engine::GameObject* LoadScene() {
    std::ifstream file(TestFolder() / "data" / "ScreensTestScene.json");
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    const auto scene = engine::Template::Parse(text.str(), "ScreensTestScene", "ScreensTestScene.json", error, registry);
    if (scene == nullptr) {
      ADD_FAILURE() << "the test UI scene did not load: " << error;
      return nullptr;
    }
    return engine::Instantiate(*scene);
  }

  TovanNavigation::PopupManager& popups() { return *TovanNavigation::Nav::Popup(); }
  TovanNavigation::OverlayManager& overlays() { return *TovanNavigation::Nav::Overlay(); }
  // The content type of the active overlay, or "" when none.
  std::string ActiveOverlay() {
    const auto* view = overlays().ActiveView.Get();
    return view != nullptr ? view->ContentType : std::string();
  }
  std::string ActivePopup() {
    const auto* view = popups().ActiveView.Get();
    return view != nullptr ? view->ContentType : std::string();
  }

  template <class T = engine::Component>
  T& Find(const std::string& path) {
    engine::Transform* t = ui->transform().Find(path);
    EXPECT_NE(t, nullptr) << path;
    if constexpr (std::is_same_v<T, engine::Transform>) {
      return *t;
    } else {
      T* c = t->GetComponent<T>();
      EXPECT_NE(c, nullptr) << path;
      return *c;
    }
  }

  // Taps the middle of the button through the pointer routing; true when its listeners ran,
  // which fails when it is covered, not interactable or hidden.
  bool Click(engine::Button& button) {
    auto* rt = dynamic_cast<engine::RectTransform*>(&button.transform());
    if (rt == nullptr) return false;
    const auto corners = rt->GetWorldCorners();
    const engine::Vector2 middle{(corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f};
    bool clicked = false;
    const engine::Subscription probe = button.AddListener([&clicked] { clicked = true; });
    auto& input = world().Module<engine::UiInputModule>();
    input.QueuePointerDown(middle, 0);
    input.QueuePointerUp(middle, 0);
    RunFrames(1);
    button.RemoveListener(probe);
    return clicked;
  }

  engine::TemplateRegistry registry;
  engine::GameObject* ui = nullptr;
  TovanAd::TovAdController* ads = nullptr;  // offline until a test goes online

 private:
  std::string previousRoot_;
};

}  // namespace screens_test
