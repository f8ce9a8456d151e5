// The shipped view templates: each loads on its own, names its view and wires every field the
// view needs, and starts hidden, so the UI scene can place them as they are.

#include "screens/templates/screen_template_types.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "navigation/overlay_view.h"
#include "navigation/popup_view.h"
#include "screens/templates/ads_not_ready_overlay.h"
#include "screens/templates/idfa_authorization_overlay.h"
#include "screens/templates/loading_overlay.h"
#include "screens/templates/no_internet_overlay.h"
#include "screens/templates/place_screen_templates.h"
#include "screens/templates/update_required_popup.h"
#include "tests/screens/templates/screens_fixture.h"

namespace {

using namespace TovanTemplates;

// Checks the shipped templates as data, apart from the scene the fixture has already filled. A
// table pairs each resource path with a predicate that inspects the root of a fresh instance, and
// one test loads and checks row after row. The other test points the resource root at a folder
// without templates and expects placement to fail with one error. Both need the fixture's
// constructor to have registered the template types first.
struct TemplateCase {
  const char* path;
  // True when the instance's root carries its view with every field it needs.
  std::function<bool(engine::GameObject&)> wired;
};

// False means either no view or no button, so its negation alone does not prove that a view
// exists; the LoadingOverlay row therefore looks for its component as well.
bool HasCloseButton(engine::GameObject& g) {
  auto* view = g.GetComponent<TovanNavigation::OverlayView>();
  return view != nullptr && view->CloseButton.Get() != nullptr;
}

const TemplateCase kTemplates[] = {
    {"Prefabs/Templates/UpdateRequiredPopup",
     [](engine::GameObject& g) {
       auto* popup = g.GetComponent<UpdateRequiredPopup>();
       // The popup passes only without a close button, so wiring one in the template fails this
       // row.
       return popup != nullptr && popup->_okButton.Get() != nullptr && popup->CloseButton.Get() == nullptr;
     }},
    {"Prefabs/Templates/LoadingOverlay",
     [](engine::GameObject& g) { return g.GetComponent<LoadingOverlay>() != nullptr && !HasCloseButton(g); }},
    {"Prefabs/Templates/NoInternetOverlay",
     [](engine::GameObject& g) { return g.GetComponent<NoInternetOverlay>() != nullptr && HasCloseButton(g); }},
    {"Prefabs/Templates/AdsNotReadyOverlay",
     [](engine::GameObject& g) { return g.GetComponent<AdsNotReadyOverlay>() != nullptr && HasCloseButton(g); }},
    {"Prefabs/Templates/IDFAAuthorizationOverlay",
     [](engine::GameObject& g) {
       auto* o = g.GetComponent<IDFAAuthorizationOverlay>();
       return o != nullptr && o->_headerText.Get() != nullptr && o->_descriptionText.Get() != nullptr &&
              o->_laterButton.Get() != nullptr && o->_allowButton.Get() != nullptr && o->_glowImage.Get() != nullptr;
     }},
};

class ScreenTemplatesTest : public screens_test::ScreensFixture {};

TEST_F(ScreenTemplatesTest, EachShippedTemplateLoadsHiddenWithItsViewWired) {
  for (const TemplateCase& c : kTemplates) {
    SCOPED_TRACE(c.path);
    const auto loaded = engine::Resources::TryLoad(c.path);
    // A failed ASSERT ends the whole test, so later rows go unchecked, while the EXPECTs below let
    // the loop go on.
    ASSERT_NE(loaded.value, nullptr) << loaded.error;
    engine::GameObject* instance = engine::Instantiate(*loaded.value);
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(instance->activeSelf());
    EXPECT_TRUE(c.wired(*instance));
  }
}

TEST_F(ScreenTemplatesTest, PlacingFromAFolderWithoutTheTemplatesFailsNamingTheFirstMissingOne) {
  engine::Resources::SetRoot(dataDir());  // an empty data folder
  // The fixture has already placed the shipped templates, so a cached copy could otherwise satisfy
  // the load despite the new root.
  engine::Resources::ClearCache();
  // Fresh roots start with no children, unlike the fixture's own, which already hold the placed
  // views.
  auto& popupRoot = world().CreateGameObject<engine::RectTransform>("Other popups").transform();
  auto& overlayRoot = world().CreateGameObject<engine::RectTransform>("Other overlays").transform();
  log().Clear();
  EXPECT_FALSE(PlaceScreenTemplates(popupRoot, overlayRoot, popups(), overlays()));
  const auto errors = log().Messages(engine::LogType::Error);
  // Stops here unless there is exactly one error, which also keeps errors[0] below in range.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Prefabs/Templates/UpdateRequiredPopup"), std::string::npos) << errors[0];
  EXPECT_EQ(popupRoot.childCount(), 0);
}

}  // namespace
