// SingletonBehaviour<T>: one instance per scene, found lazily, set up once, duplicates removed.

#include <gtest/gtest.h>

#include "foundation/singleton_behaviour.h"
#include "tests/support/world_fixture.h"

namespace singleton_test {

// Counts the runs of the OnAwake hook, which is how the tests tell an instance that was set up
// once from one set up twice or not at all.
class Service : public TovanUtils::SingletonBehaviour<Service> {
 public:
  int awakes = 0;

 protected:
  void OnAwake() override { ++awakes; }
};

// Reads Service::Instance from its own Awake, before the service's creation call.
class EarlyReader : public engine::Component {
 public:
  Service* seen = nullptr;
  int awakesSeen = -1;

 protected:
  void Awake() override {
    seen = Service::Instance();
    awakesSeen = seen != nullptr ? seen->awakes : -1;
  }
};

// Holds the type's name with its namespace, so renaming either one means changing this text too.
constexpr const char* kMissing = "An instance of singleton_test::Service is needed in the scene, but there is none.";

using SingletonTest = testing_support::WorldFixture;

TEST_F(SingletonTest, SecondInstanceDestroysItsOwnObject) {
  auto& first = world().CreateGameObject("first").AddComponent<Service>();
  auto& secondObject = world().CreateGameObject("second");
  secondObject.AddComponent<Service>();
  // A Ref can be asked later whether its object still exists; the plain reference would dangle
  // once the object is destroyed.
  const engine::Ref<engine::GameObject> second(secondObject);
  EXPECT_EQ(Service::Instance(), &first);
  // The duplicate is expected to be gone only after a frame has run.
  RunFrames(1);
  EXPECT_FALSE(second);
  EXPECT_NE(world().Find("first"), nullptr);
  EXPECT_EQ(first.awakes, 1);
  EXPECT_EQ(world().FindObjectsOfType<Service>().size(), 1u);
  EXPECT_TRUE(log().Messages(engine::LogType::Error).empty());
}

TEST_F(SingletonTest, MissingInstanceIsReportedOnEveryRead) {
  // A failed search is not remembered: each read searches again and logs its own error, hence two
  // messages for two reads.
  EXPECT_EQ(Service::Instance(), nullptr);
  EXPECT_EQ(Service::Instance(), nullptr);
  EXPECT_EQ(log().Count(engine::LogType::Error, kMissing), 2u);
}

TEST_F(SingletonTest, EarlyReadSetsUpTheInstanceBeforeItsOwnCreationCall) {
  EarlyReader* reader = nullptr;
  Service* service = nullptr;
  {
    // The waking happens when the batch goes out of scope. The reader is created first, so it asks
    // for the instance while the service exists but has not had its own creation call.
    engine::AwakeBatch batch(world());  // the whole scene exists before anything wakes
    reader = &world().CreateGameObject("reader").AddComponent<EarlyReader>();
    service = &world().CreateGameObject("service").AddComponent<Service>();
  }
  EXPECT_EQ(reader->seen, service);
  EXPECT_EQ(reader->awakesSeen, 1);  // OnAwake ran at the read
  EXPECT_EQ(service->awakes, 1);     // and not again at its own creation call
}

TEST_F(SingletonTest, DestroyedInstanceIsSearchedForAgain) {
  auto& firstObject = world().CreateGameObject("first");
  auto& first = firstObject.AddComponent<Service>();
  EXPECT_EQ(Service::Instance(), &first);
  engine::Destroy(firstObject);
  RunFrames(1);
  // The destroyed first instance must not count as the current one, or this service would be
  // removed as a duplicate.
  auto& replacement = world().CreateGameObject("replacement").AddComponent<Service>();
  EXPECT_EQ(Service::Instance(), &replacement);
  EXPECT_EQ(replacement.awakes, 1);
}

TEST_F(SingletonTest, InactiveInstanceIsNotFound) {
  auto& object = world().CreateGameObject("off");
  object.SetActive(false);
  // The object is inactive, so the service is not woken here and the search passes over it,
  // leaving the read below with null and an error.
  object.AddComponent<Service>();
  EXPECT_EQ(Service::Instance(), nullptr);
  EXPECT_EQ(log().Count(engine::LogType::Error, kMissing), 1u);
  object.SetActive(true);  // its creation call now finds it
  ASSERT_NE(Service::Instance(), nullptr);
  EXPECT_EQ(Service::Instance()->awakes, 1);
}

TEST_F(SingletonTest, SetInstanceReplacesWithoutSetUp) {
  auto& a = world().CreateGameObject("a").AddComponent<Service>();
  auto& bObject = world().CreateGameObject("b");
  // Keeps b from being woken, so that it neither sees a as the existing instance nor runs its
  // set-up. A count of 0 after the read shows that SetInstance and Instance do not run it either.
  bObject.SetActive(false);
  auto& b = bObject.AddComponent<Service>();
  Service::SetInstance(&b);
  EXPECT_EQ(Service::Instance(), &b);
  EXPECT_EQ(b.awakes, 0);
  EXPECT_EQ(a.awakes, 1);
}

}  // namespace singleton_test
