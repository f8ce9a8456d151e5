// Application: the reachability source and the app facts set at startup.

#include "platform/device/application.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::Application;
using engine::NetworkReachability;

// Application state is process-wide: put back what each test changes.
class ApplicationTest : public ::testing::Test {
 protected:
  ~ApplicationTest() override {
    Application::SetReachabilitySource(nullptr);
    Application::SetPersistentDataPath(savedPath_);
    Application::SetIdentifier(savedIdentifier_);
  }

 private:
  std::string savedPath_ = Application::persistentDataPath();
  std::string savedIdentifier_ = Application::identifier();
};

TEST_F(ApplicationTest, DefaultsBeforeTheAppSetsAnything) {
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
  EXPECT_EQ(Application::identifier(), "com.tovan.runner");
  EXPECT_EQ(Application::persistentDataPath(), "");
}

TEST_F(ApplicationTest, ReachabilityComesFromTheInstalledSourceOnEveryRead) {
  int calls = 0;
  NetworkReachability answer = NetworkReachability::ReachableViaCarrierDataNetwork;
  Application::SetReachabilitySource([&] {
    ++calls;
    return answer;
  });
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
  answer = NetworkReachability::ReachableViaLocalAreaNetwork;  // the network changed
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  EXPECT_EQ(calls, 2);

  // A fixed value replaces the source: the old one is no longer asked.
  Application::SetInternetReachability(NetworkReachability::NotReachable);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
  Application::SetInternetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(calls, 2);

  // An empty source goes back to the default.
  Application::SetReachabilitySource(nullptr);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
}

TEST_F(ApplicationTest, SourceMayReplaceItselfWhileAnswering) {
  Application::SetReachabilitySource([] {
    Application::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    return NetworkReachability::ReachableViaCarrierDataNetwork;
  });
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
}

TEST_F(ApplicationTest, PathAndIdentifierKeepWhatTheAppSets) {
  Application::SetPersistentDataPath("/var/lib/runner");
  Application::SetIdentifier("com.tovan.runner.beta");
  EXPECT_EQ(Application::persistentDataPath(), "/var/lib/runner");
  EXPECT_EQ(Application::identifier(), "com.tovan.runner.beta");
}

}  // namespace
