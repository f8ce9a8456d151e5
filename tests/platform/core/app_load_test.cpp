// AppLoad: steps registered at static initialization run once, in name order whatever order
// their files were initialized in; a failing step does not keep the others from running.

#include "platform/core/app_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/log.h"

namespace {

std::vector<std::string>& Ran() {
  static std::vector<std::string> ran;
  return ran;
}

void StepB() { Ran().push_back("b"); }
void StepA() { Ran().push_back("a"); }
void StepThrows() {
  Ran().push_back("throws");
  throw std::runtime_error("step broke");
}

// Registered in the order b, a, throws: as separate files might happen to be initialized.
const bool kB = engine::AppLoad::Register("AppLoadTest.B", &StepB);
const bool kA = engine::AppLoad::Register("AppLoadTest.A", &StepA);
const bool kThrows = engine::AppLoad::Register("AppLoadTest.C throws", &StepThrows);

// Only this file's steps: other files of the binary may register their own.
std::vector<std::string> Mine(const std::vector<std::string>& names) {
  std::vector<std::string> mine;
  std::copy_if(names.begin(), names.end(), std::back_inserter(mine),
               [](const std::string& n) { return n.rfind("AppLoadTest.", 0) == 0; });
  return mine;
}

class AppLoadTest : public ::testing::Test {
 protected:
  AppLoadTest() {
    engine::AppLoad::ResetForTesting();
    Ran().clear();
  }
  ~AppLoadTest() override { engine::AppLoad::ResetForTesting(); }
  engine::LogCapture log_;
};

TEST_F(AppLoadTest, StepsRunOnceInNameOrderAndAThrowingStepIsLogged) {
  ASSERT_TRUE(kA && kB && kThrows);
  EXPECT_EQ(Mine(engine::AppLoad::Names()),
            (std::vector<std::string>{"AppLoadTest.A", "AppLoadTest.B", "AppLoadTest.C throws"}));
  EXPECT_FALSE(engine::AppLoad::HasRun("AppLoadTest.A"));

  engine::AppLoad::Run();
  EXPECT_EQ(Ran(), (std::vector<std::string>{"a", "b", "throws"}));
  EXPECT_TRUE(engine::AppLoad::HasRun("AppLoadTest.C throws"));
  EXPECT_EQ(log_.Count(engine::LogType::Exception, "step broke"), 1u);

  engine::AppLoad::Run();  // nothing runs twice
  EXPECT_EQ(Ran().size(), 3u);

  engine::AppLoad::ResetForTesting();  // a fresh start runs them all again
  engine::AppLoad::Run();
  EXPECT_EQ(Ran().size(), 6u);
}

TEST_F(AppLoadTest, ATakenNameOrANullStepIsRefused) {
  EXPECT_FALSE(engine::AppLoad::Register("AppLoadTest.A", &StepB));
  EXPECT_FALSE(engine::AppLoad::Register("AppLoadTest.Null", nullptr));
  EXPECT_EQ(log_.Messages(engine::LogType::Error).size(), 2u);
  EXPECT_EQ(Mine(engine::AppLoad::Names()).size(), 3u);
  engine::AppLoad::Run();
  EXPECT_EQ(std::count(Ran().begin(), Ran().end(), "a"), 1);  // the first step under the name stayed
  EXPECT_EQ(std::count(Ran().begin(), Ran().end(), "b"), 1);
}

}  // namespace
