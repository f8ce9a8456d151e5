/*
 * Exercises fault injection settings in two layers: ParseFault, which turns a JSON request into an
 * endpoint name and a fault, and FaultPlan, which holds faults by endpoint and hands them out. The
 * parser tests are tables of input and expected result, with error texts compared word for word.
 * The plan tests build their faults directly as kind, delay, status and remaining count, so a
 * parser defect cannot disturb them. Take both looks up and uses up a fault, so the order and
 * number of the calls in a test matter.
 */
#include "apps/tracker/fault_plan.h"

#include <gtest/gtest.h>

namespace {

using tracker::FaultKind;

TEST(FaultPlan, ParsesEveryKind) {
  const struct {
    const char* json;
    const char* endpoint;
    FaultKind kind;
    int delayMs;
    int status;
    // -1 means no limit. A count of 0 gives -1 just as a missing count does, while a count of 2
    // stays 2.
    int remaining;
  } cases[] = {
      {R"({"endpoint":"initialize","kind":"delay","delayMs":250})", "initialize", FaultKind::Delay, 250, 500, -1},
      {R"({"endpoint":"payment","kind":"status","status":503,"count":2})", "payment", FaultKind::Status, 0, 503, 2},
      {R"({"endpoint":"*","kind":"garbage","count":1})", "*", FaultKind::Garbage, 0, 500, 1},
      {R"({"endpoint":"performance","kind":"code","count":0})", "performance", FaultKind::Code, 0, 500, -1},
      {R"({"endpoint":"updateSession","kind":"drop","delayMs":10})", "updateSession", FaultKind::Drop, 10, 500, -1},
      // A server that is down says 503 unless told otherwise.
      {R"({"endpoint":"payment","kind":"nocode"})", "payment", FaultKind::NoCode, 0, 503, -1},
      {R"({"endpoint":"payment","kind":"nocode","status":502})", "payment", FaultKind::NoCode, 0, 502, -1},
      {R"({"endpoint":"*","kind":"late","delayMs":2500,"count":2})", "*", FaultKind::Late, 2500, 500, 2},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto parsed = tracker::ParseFault(nlohmann::json::parse(c.json), error);
    // The lines below dereference the optional, so an empty one has to end the test here; the
    // parser's own message is printed with it.
    ASSERT_TRUE(parsed.has_value()) << c.json << ": " << error;
    EXPECT_EQ(parsed->first, c.endpoint);
    EXPECT_EQ(parsed->second.kind, c.kind) << c.json;
    EXPECT_EQ(parsed->second.delayMs, c.delayMs) << c.json;
    EXPECT_EQ(parsed->second.status, c.status) << c.json;
    EXPECT_EQ(parsed->second.remaining, c.remaining) << c.json;
  }
}

TEST(FaultPlan, RefusesBadRequests) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {"[]", "a fault is a JSON object"},
      {R"({"kind":"drop"})", R"("endpoint" must name a tracking endpoint or be "*")"},
      {R"({"endpoint":"nosuch","kind":"drop"})", R"("endpoint" must name a tracking endpoint or be "*")"},
      {R"({"endpoint":7,"kind":"drop"})", R"("endpoint" must name a tracking endpoint or be "*")"},
      {R"({"endpoint":"*"})", R"("kind" must be delay, status, garbage, code, drop, nocode or late)"},
      {R"({"endpoint":"*","kind":"explode"})", R"("kind" must be delay, status, garbage, code, drop, nocode or late)"},
      {R"({"endpoint":"*","kind":"delay","delayMs":-1})", R"("delayMs" must be a whole number 0..600000)"},
      {R"({"endpoint":"*","kind":"delay","delayMs":1.5})", R"("delayMs" must be a whole number 0..600000)"},
      {R"({"endpoint":"*","kind":"status","status":100})", R"("status" must be a whole number 200..599)"},
      {R"({"endpoint":"*","kind":"status","status":"500"})", R"("status" must be a whole number 200..599)"},
      {R"({"endpoint":"*","kind":"code","count":-3})", R"("count" must be a whole number 0..1000000)"},
      {R"({"endpoint":"*","kind":"code","count":18446744073709551615})",
       R"("count" must be a whole number 0..1000000)"},
  };
  // The largest count in the table is 2^64 - 1, which turns into -1 when forced into a signed
  // 64-bit integer. It must get the same range message as -3 and not slip through as "no limit".
  for (const auto& c : cases) {
    // A fresh string per case keeps the message of one case from satisfying the next.
    std::string error;
    EXPECT_FALSE(tracker::ParseFault(nlohmann::json::parse(c.json), error).has_value()) << c.json;
    EXPECT_EQ(error, c.error) << c.json;
  }
}

TEST(FaultPlan, CountedFaultEndsAfterItsRequests) {
  tracker::FaultPlan plan;
  plan.Set("payment", {FaultKind::Code, 0, 500, 2});
  EXPECT_TRUE(plan.Take("payment").has_value());
  EXPECT_TRUE(plan.Take("payment").has_value());
  EXPECT_FALSE(plan.Take("payment").has_value());
  // A used-up fault leaves the plan altogether; it is not listed with a remaining count of 0.
  EXPECT_TRUE(plan.Describe().empty());
}

TEST(FaultPlan, UncountedFaultLastsUntilCleared) {
  tracker::FaultPlan plan;
  plan.Set("payment", {FaultKind::Drop, 0, 500, -1});
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(plan.Take("payment").has_value());
  plan.Clear();
  EXPECT_FALSE(plan.Take("payment").has_value());
}

TEST(FaultPlan, EndpointsOwnFaultWinsOverStar) {
  tracker::FaultPlan plan;
  plan.Set("*", {FaultKind::Garbage, 0, 500, -1});
  plan.Set("initialize", {FaultKind::Status, 0, 502, 1});
  EXPECT_EQ(plan.Take("initialize")->kind, FaultKind::Status);
  EXPECT_EQ(plan.Take("initialize")->kind, FaultKind::Garbage);  // its own was used up
  EXPECT_EQ(plan.Take("payment")->kind, FaultKind::Garbage);
  // "payment" was served through "*" and had no entry of its own, so there is nothing to clear and
  // the result is false. The "*" entry survives this call, which the next line proves by removing
  // it.
  EXPECT_FALSE(plan.Clear("payment"));
  EXPECT_TRUE(plan.Clear("*"));
  EXPECT_FALSE(plan.Take("payment").has_value());
}

TEST(FaultPlan, DescribesWhatIsInForce) {
  tracker::FaultPlan plan;
  // Nothing is taken before the description, so the remaining count still reads 3.
  plan.Set("payment", {FaultKind::Status, 20, 503, 3});
  const nlohmann::json described = plan.Describe();
  ASSERT_EQ(described.size(), 1u);
  EXPECT_EQ(described[0], (nlohmann::json{{"endpoint", "payment"},
                                           {"kind", "status"},
                                           {"delayMs", 20},
                                           {"status", 503},
                                           {"remaining", 3}}));
}

}  // namespace
