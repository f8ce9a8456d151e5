#include "gm/tov_gm_fps_sampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/gm/gm_fixture.h"

namespace {

using TovanGM::TovGmFpsSampler;

float Identity(float value) { return value; }

TEST(TovGmFpsSampler, SkipOutliersKeepsTheValuesWithinKDeviationsInTheirOrder) {
  struct Case {
    const char* name;
    std::vector<float> values;
    double k;
    std::vector<float> kept;
  };
  const Case cases[] = {
      {"one hitch", {30, 30, 30, 30, 100}, 1, {30, 30, 30, 30}},
      // mean 3, deviation sqrt(2): the ends go, the order stays
      {"order", {5, 1, 3, 4, 2}, 1, {3, 4, 2}},
      // mean 0, deviation exactly 1: -1 and 1 lie on the boundary and stay
      {"on the boundary", {2, -1, 0, 0, 0, 0, 0, 0, 1, -2}, 1, {-1, 0, 0, 0, 0, 0, 0, 1}},
      {"equal values", {7, 7, 7}, 1, {7, 7, 7}},
      {"a single value", {42}, 1, {42}},
      {"nothing", {}, 1, {}},
      {"wider k", {10, 10, 10, 10, 10, 10, 10, 10, 10, 100}, 2, {10, 10, 10, 10, 10, 10, 10, 10, 10}},
      // nothing within 0.1 deviations: the value nearest the mean remains
      {"none within k", {0, 1, 4}, 0.1, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TovGmFpsSampler::SkipOutliers(c.values, c.k, Identity), c.kept);
  }
}

TEST(TovGmFpsSampler, StandardDeviationIsThePopulationOneOfTheSelectedValues) {
  struct Sample {
    int level;
    float fps;
  };
  const std::vector<Sample> samples = {{1, 2}, {2, 4}, {3, 4}, {4, 4}, {5, 5}, {6, 5}, {7, 7}, {8, 9}};
  const auto fps = [](const Sample& s) { return s.fps; };
  // The sample deviation of these values would be 2.138.
  EXPECT_DOUBLE_EQ(TovGmFpsSampler::StandardDeviation(samples, fps), 2.0);
  EXPECT_EQ(TovGmFpsSampler::StandardDeviation(std::vector<Sample>{}, fps), 0.0);
  // mean 5, deviation 2: 2 and 9 lie further out
  std::vector<int> levels;
  for (const Sample& s : TovGmFpsSampler::SkipOutliers(samples, 1, fps)) levels.push_back(s.level);
  EXPECT_EQ(levels, (std::vector<int>{2, 3, 4, 5, 6, 7}));
}

class TovGmFpsSamplerTest : public testing_support::GmFixture {
 protected:
  // Runs frames of dt seconds until `done` holds, at most `limit` seconds.
  void RunUntil(const std::function<bool()>& done, double dt, double limit = 10) {
    for (double run = 0; !done() && run < limit; run += dt) RunFrames(1, dt);
  }
  void RunUntilDone(double dt) {
    RunUntil([this] { return !sampler.IsSampling(); }, dt);
  }

  TovGmFpsSampler sampler;
  std::vector<float> averages;
  std::function<void(float)> record = [this](float average) { averages.push_back(average); };
};

TEST_F(TovGmFpsSamplerTest, MeasuresTheRealFrameRate) {
  sampler.TakeSample(30, 15, record);
  EXPECT_TRUE(sampler.IsSampling());
  RunUntilDone(1.0 / 30);
  EXPECT_FALSE(sampler.IsSampling());
  EXPECT_EQ(averages, std::vector<float>{30.0f});
  ASSERT_EQ(sampler.Snapshots().size(), 30u);
  for (const float sample : sampler.Snapshots()) EXPECT_NEAR(sample, 30.0f, 1e-3f);
}

TEST_F(TovGmFpsSamplerTest, SamplesOnRealTimeWhateverTheTimeScale) {
  SetTimeScale(0);
  sampler.TakeSample(10, 10, record);
  RunSeconds(0.9, 1.0 / 40);
  EXPECT_TRUE(averages.empty());  // ten waits of 0.1 s
  RunUntilDone(1.0 / 40);
  // The unscaled frame: 40 frames a second, however slow game time runs.
  EXPECT_EQ(averages, std::vector<float>{40.0f});
}

TEST_F(TovGmFpsSamplerTest, AHitchDoesNotDragTheAverageDown) {
  sampler.TakeSample(20, 50, record);
  RunFrames(5, 0.025);
  RunFrames(1, 0.1);  // a frame of 10 fps among frames of 40
  RunUntilDone(0.025);
  ASSERT_EQ(averages.size(), 1u);
  EXPECT_EQ(averages[0], 40.0f);  // 38.5 with the hitch
  EXPECT_EQ(std::count(sampler.Snapshots().begin(), sampler.Snapshots().end(), 10.0f), 1);
}

TEST_F(TovGmFpsSamplerTest, OneSamplingAtATime) {
  sampler.TakeSample(5, 10, record);
  std::vector<float> second;
  sampler.TakeSample(5, 10, [&](float average) { second.push_back(average); });
  EXPECT_EQ(log().CountContaining("A sample is already being taken; this one is NOT started"), 1u);
  RunUntilDone(0.025);
  EXPECT_EQ(averages, std::vector<float>{40.0f});
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(sampler.Snapshots().size(), 5u);  // the refused start did not clear them

  // The next one may start as soon as the last one reports.
  sampler.TakeSample(3, 10, [&](float average) {
    second.push_back(average);
    sampler.TakeSample(3, 10, record);
  });
  RunUntil([&] { return !second.empty(); }, 0.02);
  RunUntilDone(0.05);
  EXPECT_EQ(second, std::vector<float>{50.0f});
  EXPECT_EQ(averages, (std::vector<float>{40.0f, 20.0f}));
  EXPECT_EQ(log().CountContaining("ALREADY exists"), 0u);
}

TEST_F(TovGmFpsSamplerTest, RefusesASamplingWithoutSamples) {
  sampler.TakeSample(0, 10, record);
  sampler.TakeSample(10, 0, record);
  EXPECT_FALSE(sampler.IsSampling());
  RunSeconds(2);
  EXPECT_TRUE(averages.empty());
  EXPECT_EQ(log().CountContaining("A sample needs at least one sample"), 2u);
}

TEST_F(TovGmFpsSamplerTest, ASamplerThatIsGoneNeverReports) {
  std::optional<TovGmFpsSampler> shortLived;
  shortLived.emplace();
  shortLived->TakeSample(3, 10, record);
  RunFrames(2);
  shortLived.reset();
  RunSeconds(1);
  EXPECT_TRUE(averages.empty());
  EXPECT_EQ(log().CountContaining("does NOT exist"), 0u);
}

}  // namespace
