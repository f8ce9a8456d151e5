// Finding objects, persistence across scene loads, and scene loading during a frame.

#include <gtest/gtest.h>

#include "platform/core/ref.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::GameObject;
using engine::Ref;

// Empty types that serve as search keys. No object gets an Other, so a search for it must come
// back with null.
class Tagged : public engine::Component {};
class Other : public engine::Component {};

using SceneTest = testing_support::WorldFixture;

TEST_F(SceneTest, FindersSkipInactiveObjectsUnlessAsked) {
  auto& on = world().CreateGameObject("on");
  auto& off = world().CreateGameObject("off");
  off.AddComponent<Tagged>();
  on.AddComponent<Tagged>().SetEnabled(false);  // disabled components are still found
  off.SetActive(false);
  off.SetTag("Enemy");
  on.SetTag("Enemy");

  EXPECT_EQ(world().FindObjectOfType<Tagged>(), on.GetComponent<Tagged>());
  EXPECT_EQ(world().FindObjectsOfType<Tagged>().size(), 1u);
  EXPECT_EQ(world().FindObjectsOfType<Tagged>(true).size(), 2u);
  EXPECT_EQ(world().FindObjectOfType<Other>(), nullptr);
  // Both objects carry the tag, but the tag and name searches leave out the inactive one, just as
  // the type search does by default.
  EXPECT_EQ(world().FindGameObjectsWithTag("Enemy"), (std::vector<GameObject*>{&on}));
  EXPECT_EQ(world().FindWithTag("Player"), nullptr);
  EXPECT_EQ(world().Find("off"), nullptr);
  EXPECT_EQ(world().Find("on"), &on);
}

TEST_F(SceneTest, PersistentObjectsSurviveSceneLoads) {
  int built = 0;
  world().RegisterScene("Level", [&](engine::World& w) {
    ++built;
    w.CreateGameObject("level-object");
  });
  auto& keeper = world().CreateGameObject("keeper");
  auto& keeperChild = world().CreateGameObject("keeper-child");
  // Only the root is marked persistent below; the child survives because it belongs to that root.
  keeperChild.transform().SetParent(&keeper.transform());
  world().DontDestroyOnLoad(keeper);
  // Held through a Ref because the load destroys the object, after which a plain reference could
  // not be checked.
  Ref<GameObject> doomed(world().CreateGameObject("doomed"));

  ASSERT_TRUE(world().LoadScene("Level"));
  EXPECT_EQ(built, 1);
  EXPECT_FALSE(doomed);
  EXPECT_NE(world().Find("keeper"), nullptr);
  EXPECT_NE(world().Find("keeper-child"), nullptr);
  EXPECT_EQ(world().ActiveSceneName(), "Level");

  ASSERT_TRUE(world().LoadScene("Level"));
  // New objects carry the tag "Untagged". The second load replaced the level object of the first;
  // a count of 4 would mean that the old one had survived.
  EXPECT_EQ(world().FindGameObjectsWithTag("Untagged").size(), 3u);  // keeper, its child, one level object
}

TEST_F(SceneTest, LoadDuringAFrameHappensAtItsEnd) {
  world().RegisterScene("Next", [](engine::World& w) { w.CreateGameObject("next"); });
  class Loader : public engine::Component {
   public:
    bool sawNextDuringUpdate = false;

   protected:
    void Update() override {
      // Called while a frame is running, the load waits for the end of that frame. Loading at once
      // would destroy this component inside its own Update.
      world().LoadScene("Next");
      sawNextDuringUpdate = world().Find("next") != nullptr;
    }
  };
  auto& loaderObject = world().CreateGameObject("loader");
  // The load destroys the loader too, so the test keeps a Ref that can tell when it has gone.
  Ref<Loader> loader(loaderObject.AddComponent<Loader>());
  RunFrames(1);
  EXPECT_FALSE(loader);  // its scene went away at the end of the frame
  EXPECT_NE(world().Find("next"), nullptr);
}

TEST_F(SceneTest, UnknownSceneIsAnErrorAndChangesNothing) {
  world().CreateGameObject("stays");
  EXPECT_FALSE(world().LoadScene("Missing"));
  // The text is compared in full, so a change to the message in the world must be made here as
  // well.
  EXPECT_EQ(log().Count(engine::LogType::Error, "World: scene 'Missing' is not registered; nothing was loaded"), 1u);
  EXPECT_NE(world().Find("stays"), nullptr);
}

TEST_F(SceneTest, DontDestroyOnLoadNeedsARootObject) {
  auto& parent = world().CreateGameObject("p");
  auto& child = world().CreateGameObject("c");
  child.transform().SetParent(&parent.transform());
  // The child's fate is tied to its parent, so the request is refused with a warning and the child
  // stays an ordinary scene object.
  world().DontDestroyOnLoad(child);
  EXPECT_FALSE(child.IsPersistent());
  EXPECT_EQ(log().Messages(engine::LogType::Warning).size(), 1u);
}

TEST_F(SceneTest, CurrentWorldIsTheNewestLiveOne) {
  EXPECT_EQ(engine::World::Current(), &world());
  {
    // Constructing a world makes it the current one. Destroying it at the end of the scope must
    // bring back the older world that is still alive, not leave null.
    engine::World other(clock());
    EXPECT_EQ(engine::World::Current(), &other);
  }
  EXPECT_EQ(engine::World::Current(), &world());
}

}  // namespace
