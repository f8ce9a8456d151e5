// The single-letter JSON of impressions and session entries: the exact text stored and sent, what
// reads back, and stored texts that are refused whole with their reason.

#include "gm/impression_data.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>


namespace {

using TovanGM::ImpressionData;
using TovanGM::ImpressionDataContainer;
using TovanGM::SentSessionData;
using TovanGM::SentSessionDataContainer;

// Writes two records, compares the text character by character, then parses it and compares the
// records. Stored and sent texts share this form, so the one-letter names and their order must
// stay fixed. The braces fill a record in the order n, g, f, c, r, v.
TEST(ImpressionData, WritesMembersInOrderWithNullStringsEmptyAndReadsThemBack) {
  ImpressionDataContainer container;
  // "NaN" is ordinary text in the network field here; a revenue that is not a number is tried
  // further down.
  container.impressionDataList.push_back({"NaN", "", "Banner", 1, 0.0f, ""});
  // 0.125 is an exact binary fraction, so its text is short and predictable; the quotes and
  // newline check escaping.
  container.impressionDataList.push_back({"Net \"A\"\n", "group", "Rewarded Video", 3, 0.125f, "5.1.0"});
  const std::string text = TovanGM::ToJson(container);
  EXPECT_EQ(text,
            R"({"impressionDataList":[{"n":"NaN","g":"","f":"Banner","c":1,"r":0,"v":""},)"
            R"({"n":"Net \"A\"\n","g":"group","f":"Rewarded Video","c":3,"r":0.125,"v":"5.1.0"}]})");
  const auto back = TovanGM::ParseImpressionDataContainer(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->impressionDataList, container.impressionDataList);
  EXPECT_EQ(TovanGM::ToJson(ImpressionDataContainer{}), R"({"impressionDataList":[]})");

  // Revenues keep every bit of the float they were; one that is no number is written as 0.
  ImpressionDataContainer odd;
  // This sum has no short exact decimal form, so it reads back equal only if enough digits were
  // written.
  odd.impressionDataList.push_back({"n", "", "f", 1, 0.1f + 0.2f, ""});
  // JSON has no literal for not-a-number, so this record must still give parsable text.
  odd.impressionDataList.push_back({"m", "", "f", 1, std::numeric_limits<float>::quiet_NaN(), ""});
  const auto oddBack = TovanGM::ParseImpressionDataContainer(TovanGM::ToJson(odd));
  ASSERT_TRUE(oddBack.has_value());
  EXPECT_EQ(oddBack->impressionDataList[0].AdRevenue, 0.1f + 0.2f);
  EXPECT_EQ(oddBack->impressionDataList[1].AdRevenue, 0.0f);
}

// The inner container travels as a string inside the outer JSON, so its quotes appear escaped and
// a reader has to parse twice. The outer list is also written as "impressionDataList", although
// the member is called SentImpressionDataList.
TEST(SentSessionData, CarriesTheImpressionContainerAsTextAndReadsBack) {
  const ImpressionDataContainer impressions{{{"NaN", "", "Fullscreen", 2, 0.0f, ""}}};
  SentSessionDataContainer container;
  container.SentImpressionDataList.push_back({"42_1765965600", 12, TovanGM::ToJson(impressions)});
  container.SentImpressionDataList.push_back({"42_1765965601", 0, "{}"});
  const std::string text = TovanGM::ToJson(container);
  EXPECT_EQ(text, R"({"impressionDataList":[{"k":"42_1765965600","d":12,"i":"{\"impressionDataList\":[{\"n\":\"NaN\",)"
                  R"(\"g\":\"\",\"f\":\"Fullscreen\",\"c\":2,\"r\":0,\"v\":\"\"}]}"},)"
                  R"({"k":"42_1765965601","d":0,"i":"{}"}]})");
  const auto back = TovanGM::ParseSentSessionDataContainer(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->SentImpressionDataList, container.SentImpressionDataList);
}

// Absent or null members take defaults and unknown ones are skipped, but one member of the wrong
// type refuses the whole text.
TEST(ImpressionData, ReadsEmptyAndPartialTextsAndRefusesWrongShapesWithTheReason) {
  struct Case {
    const char* name;
    std::string text;
    bool readable;
    std::size_t records;   // when readable
    const char* reason;    // when not: a part of the reason
  };
  // The numeric limits are tight: 2147483648 is 2^31, one past the largest 32-bit int, and 1e39
  // fits a double but exceeds the float maximum of about 3.4e38. Records count from zero, so in
  // [{},3] the empty object is accepted and the 3 is "record 1".
  const Case cases[] = {
      {"nothing stored", "", true, 0, ""},
      {"the empty default", "{}", true, 0, ""},
      {"a null list", R"({"impressionDataList":null})", true, 0, ""},
      {"members missing or null", R"({"impressionDataList":[{"n":"A","g":null},{}]})", true, 2, ""},
      {"unknown members", R"({"impressionDataList":[{"n":"A","x":[1,2]}],"y":1})", true, 1, ""},
      {"not JSON", "{\"impressionDataList\":[", false, 0, "not JSON"},
      {"an array", "[]", false, 0, "not a JSON object"},
      {"a list that is not one", R"({"impressionDataList":{}})", false, 0, "\"impressionDataList\" is not a list"},
      {"a record that is not an object", R"({"impressionDataList":[{},3]})", false, 0, "record 1 is not an object"},
      {"a count that is text", R"({"impressionDataList":[{"c":"2"}]})", false, 0, "\"c\" is not a 32-bit whole number"},
      {"a count out of range", R"({"impressionDataList":[{"c":2147483648}]})", false, 0, "\"c\" is not a 32-bit"},
      {"a fractional count", R"({"impressionDataList":[{"c":1.5}]})", false, 0, "\"c\" is not a 32-bit"},
      {"a revenue past float", R"({"impressionDataList":[{"r":1e39}]})", false, 0, "\"r\" is not a 32-bit number"},
      {"a network that is a number", R"({"impressionDataList":[{"n":5}]})", false, 0, "\"n\" is not a string"},
      {"nested too deep", std::string(100, '[') + std::string(100, ']'), false, 0, "nested deeper than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new string for each row, so that a reason cannot carry over from the row before.
    std::string error;
    const auto read = TovanGM::ParseImpressionDataContainer(c.text, &error);
    // Stops the test on a mismatch, because the readable branch below dereferences the result.
    ASSERT_EQ(read.has_value(), c.readable) << error;
    if (c.readable) {
      EXPECT_EQ(read->impressionDataList.size(), c.records);
    } else {
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
  }
  const auto partial = TovanGM::ParseImpressionDataContainer(R"({"impressionDataList":[{"n":"A","g":null,"c":4}]})");
  ASSERT_TRUE(partial.has_value());
  // The null g and the absent f, r and v become empty strings and 0, while n and c keep their
  // values.
  EXPECT_EQ(partial->impressionDataList[0], (ImpressionData{"A", "", "", 4, 0.0f, ""}));

  std::string error;
  // Here i is a nested object; it has to be JSON carried as text, so the reason names i.
  EXPECT_FALSE(TovanGM::ParseSentSessionDataContainer(R"({"impressionDataList":[{"k":"a","d":-1,"i":{}}]})", &error));
  EXPECT_NE(error.find("\"i\" is not a string"), std::string::npos) << error;
  // The digits "1" in quotes are not converted to a number.
  EXPECT_FALSE(TovanGM::ParseSentSessionDataContainer(R"({"impressionDataList":[{"k":"a","d":"1"}]})", &error));
  EXPECT_NE(error.find("\"d\" is not a 32-bit whole number"), std::string::npos) << error;
}

}  // namespace
