/*
 * Checks how a server answer is judged and how values turn into text and back. GetServerResult
 * takes the answer text, fills the caller's dictionary and returns true when the return code reads
 * as the integer 0. An answer that parses but reports an error still hands out its object, while
 * one that cannot be read leaves the dictionary null. The table compares the exact error line for
 * each outcome, and the remaining tests pin the limits on length and depth and the number formats
 * of the ValueText functions.
 */
#include "gm/tov_gm_helper.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/tov_log.h"
#include "gm/value_text.h"
#include "platform/core/log.h"

namespace {

using TovanGM::GmDictionary;
using TovanGM::TovGmHelper;

class TovGmHelperTest : public ::testing::Test {
 protected:
  // The flag is static and outlives the test, so the destructor has to switch it off again, or
  // later tests in the same process would run with it on.
  TovGmHelperTest() { TovanLog::TovLog::IsDebugModeOn = true; }
  ~TovGmHelperTest() override { TovanLog::TovLog::IsDebugModeOn = false; }
  engine::LogCapture log;
};

TEST_F(TovGmHelperTest, GetServerResultReadsTheCodeAsTextAndHandsOutWhatParsed) {
  struct Case {
    const char* text;
    // Independent of `parsed`: a code of -1 is no success, but the caller still gets the object
    // and can look into it.
    bool success;
    bool parsed;        // the dictionary is an object
    const char* error;  // the error line, empty for none
  };
  const Case cases[] = {
      {R"({"ServerReturnCode":0,"playerId":5})", true, true, ""},
      {R"({"ServerReturnCode":"0"})", true, true, ""},
      {R"({"ServerReturnCode":" 0 "})", true, true, ""},
      {R"({"ServerReturnCode":-1})", false, true,
       "[TovGmHelper] [GetServerResult]: Server Error! ServerReturnCode: -1 result[\"ServerReturnCode\"] = -1"},
      {R"({"ServerReturnCode":3})", false, true,
       "[TovGmHelper] [GetServerResult]: Server Error! ServerReturnCode: 3 result[\"ServerReturnCode\"] = 3"},
      // A value that is no integer reads as 0 in the line but is no success.
      {R"({"ServerReturnCode":"zero"})", false, true,
       "[TovGmHelper] [GetServerResult]: Server Error! ServerReturnCode: 0 result[\"ServerReturnCode\"] = zero"},
      {R"({"ServerReturnCode":0.5})", false, true,
       "[TovGmHelper] [GetServerResult]: Server Error! ServerReturnCode: 0 result[\"ServerReturnCode\"] = 0.5"},
      {R"({"ServerReturnCode":null})", false, true,
       "[TovGmHelper] [GetServerResult]: Server Error! ServerReturnCode: 0 result[\"ServerReturnCode\"] = "},
      {R"({"ServerReturnCode":99999999999})", false, true,
       "[TovGmHelper] [GetServerResult]: Server Error! ServerReturnCode: 0 result[\"ServerReturnCode\"] = 99999999999"},
      {R"({"playerId":5})", false, true, "[TovGmHelper] [GetServerResult]: Server Error! ServerReturnCode: -1"},
      {"[0]", false, false, "[TovGmHelper] [GetServerResult]: Response CAN NOT be parsed: [0]"},
      {"0", false, false, "[TovGmHelper] [GetServerResult]: Response CAN NOT be parsed: 0"},
      {"<html>oops</html>", false, false, "[TovGmHelper] [GetServerResult]: Response CAN NOT be parsed: <html>oops</html>"},
      {"", false, false, "[TovGmHelper] [GetServerResult]: Response CAN NOT be parsed: "},
      {R"({"ServerReturnCode":0)", false, false,
       "[TovGmHelper] [GetServerResult]: Response CAN NOT be parsed: {\"ServerReturnCode\":0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    log.Clear();
    // Starts as an object, so that a failed parse has to reset it. With a default, null dictionary
    // the null check below would pass even if the call never touched it.
    GmDictionary result = GmDictionary::object();
    EXPECT_EQ(TovGmHelper::GetServerResult(c.text, result), c.success);
    EXPECT_EQ(result.is_object(), c.parsed);
    if (!c.parsed) {
      EXPECT_TRUE(result.is_null());
    }
    if (*c.error == '\0') {
      // Success must leave the log wholly empty, not merely free of errors.
      EXPECT_TRUE(log.Entries().empty());
    } else {
      EXPECT_EQ(log.Messages(engine::LogType::Error), std::vector<std::string>{c.error});
    }
  }
}

TEST_F(TovGmHelperTest, HugeAnswersAreCutInTheLogLine) {
  const std::string huge(100'000, 'x');
  GmDictionary result;
  EXPECT_FALSE(TovGmHelper::GetServerResult(huge, result));
  const auto lines = log.Messages(engine::LogType::Error);
  ASSERT_EQ(lines.size(), 1u);
  // The quoted answer is cut, but the line still names the full size, so 100000 characters give a
  // line of less than 2200.
  EXPECT_LT(lines[0].size(), 2200u);
  EXPECT_NE(lines[0].find("... (100000 bytes)"), std::string::npos);
}

TEST_F(TovGmHelperTest, AnswersNestedDeeperThanSixtyFourLevelsAreRefusedUnread) {
  const auto answer = [](std::size_t levels) {
    // The arrays sit inside the answer's own object, so the depth is levels + 1: 63 arrays make 64
    // levels, the deepest that is read.
    return R"({"ServerReturnCode":0,"x":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
  };
  GmDictionary result;
  EXPECT_TRUE(TovGmHelper::GetServerResult(answer(63), result));  // 64 levels with the answer itself
  EXPECT_TRUE(log.Entries().empty());
  for (const std::size_t levels : {64u, 100'000u}) {
    SCOPED_TRACE(levels);
    log.Clear();
    result = GmDictionary::object();
    EXPECT_FALSE(TovGmHelper::GetServerResult(answer(levels), result));
    EXPECT_TRUE(result.is_null());
    const auto lines = log.Messages(engine::LogType::Error);
    // The reason comes first, then the general parse error that other unreadable answers get as
    // well.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[TovGmHelper] [GetServerResult]: Response nests deeper than 64 levels; it is not read");
    // rfind with position 0 tests for a prefix. The rest of the line depends on how much of the
    // answer is quoted.
    EXPECT_EQ(lines[1].rfind("[TovGmHelper] [GetServerResult]: Response CAN NOT be parsed: {\"ServerReturnCode\":0", 0), 0u);
  }
}

TEST(ValueText, TextFormsOfValues) {
  // Numbers use an upper-case E and an exponent of at least two digits with its sign, so 1e-7
  // becomes "1E-07". Booleans are capitalised, null gives empty text and arrays stay compact JSON.
  const std::pair<nlohmann::json, std::string> cases[] = {
      {"abc", "abc"},          {true, "True"},           {false, "False"},       {42, "42"},
      {-7, "-7"},              {1.5, "1.5"},             {0.1, "0.1"},           {1e21, "1E+21"},
      {1e-7, "1E-07"},         {nullptr, ""},            {nlohmann::json::array({1, 2}), "[1,2]"},
      {123456789012LL, "123456789012"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(TovanGM::ValueText(value), text) << value.dump();
}

TEST(ValueText, NumberParsingIsWholeTextAndCultureFree) {
  EXPECT_EQ(TovanGM::TryParseInt32(" 12 "), 12);
  EXPECT_EQ(TovanGM::TryParseInt32("+3"), 3);
  // The minimum is written as a difference because 2147483648 does not fit a 32-bit int, so its
  // negation would have a wider type.
  EXPECT_EQ(TovanGM::TryParseInt32("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(TovanGM::TryParseInt32("2147483648"), std::nullopt);
  EXPECT_EQ(TovanGM::TryParseInt32("1.0"), std::nullopt);
  EXPECT_EQ(TovanGM::TryParseInt32("12abc"), std::nullopt);
  EXPECT_EQ(TovanGM::TryParseInt32(""), std::nullopt);
  EXPECT_EQ(TovanGM::TryParseFloat("1.5"), 1.5f);
  EXPECT_EQ(TovanGM::TryParseFloat("1,5"), std::nullopt);
  // A number too large for a float is refused rather than read as infinity.
  EXPECT_EQ(TovanGM::TryParseFloat("1e400"), std::nullopt);
  EXPECT_EQ(TovanGM::TryParseBool("tRuE"), true);
  EXPECT_EQ(TovanGM::TryParseBool("False"), false);
  EXPECT_EQ(TovanGM::TryParseBool("1"), std::nullopt);
  EXPECT_EQ(TovanGM::RoundHalfEven(2.5), 2.0);
  EXPECT_EQ(TovanGM::RoundHalfEven(3.5), 4.0);
  // Zero and negative zero compare equal, so this holds whichever sign the result carries.
  EXPECT_EQ(TovanGM::RoundHalfEven(-0.5), 0.0);
  // Widened to double, 1.2f is about 1.20000005; the text has to stop at float precision to give
  // "1.2".
  EXPECT_EQ(TovanGM::FormatGeneral(1.2f), "1.2");
  EXPECT_EQ(TovanGM::FormatGeneral(0.5f), "0.5");
}

}  // namespace
