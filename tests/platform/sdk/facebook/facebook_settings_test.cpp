/*
 * Feeds ParseFacebookSettings JSON text and checks both outcomes it can report. Accepted text
 * leaves a value in settings; refused text leaves settings empty and puts the reason in error. The
 * second argument, "facebook.json", is only a label for the messages: the expected errors start
 * with it, and no such file is written here.
 */
#include "platform/sdk/facebook/facebook_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using facebook::ParseFacebookSettings;

// initializeSucceeds and activationNeedsTrackingFlag are given the opposite of their defaults, so
// a parser that skipped either one would fail the first half.
TEST(FacebookSettings, ReadsEveryMemberAndDefaultsTheRest) {
  const auto full = ParseFacebookSettings(R"({"appIdVariable": "FB_ID", "appIdFile": "fb_id",
      "initializeSeconds": 2, "initializeSucceeds": false, "activationNeedsTrackingFlag": true,
      "eventsFile": "fb.jsonl"})",
                                          "facebook.json");
  // The assertion stops the test before the lines below dereference an empty settings, and prints
  // the parser's reason.
  ASSERT_TRUE(full.settings) << full.error;
  EXPECT_EQ(full.settings->appIdVariable, "FB_ID");
  EXPECT_EQ(full.settings->appIdFile, "fb_id");
  EXPECT_DOUBLE_EQ(full.settings->initializeSeconds, 2);
  EXPECT_FALSE(full.settings->initializeSucceeds);
  EXPECT_TRUE(full.settings->activationNeedsTrackingFlag);
  EXPECT_EQ(full.settings->eventsFile, "fb.jsonl");

  const auto empty = ParseFacebookSettings("{}", "facebook.json");
  ASSERT_TRUE(empty.settings) << empty.error;
  EXPECT_EQ(empty.settings->appIdVariable, "TOVAN_FACEBOOK_APP_ID");
  EXPECT_TRUE(empty.settings->initializeSucceeds);
  EXPECT_FALSE(empty.settings->activationNeedsTrackingFlag);
  EXPECT_EQ(empty.settings->eventsFile, "facebook_events.jsonl");
}

TEST(FacebookSettings, RefusesBadFilesNamingTheFault) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The brackets balance, so the text is well-formed JSON and only the nesting limit can refuse
  // it. The string needs a name because the last case keeps a pointer into it.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  const Case cases[] = {
      {"not json", "facebook.json: not JSON"},
      {R"({"initializeSeconds": 4e400})", "facebook.json: not JSON"},  // the library's out-of-range error
      {"[1, 2]", "facebook.json: must be a JSON object"},
      {R"({"initialiseSeconds": 1})", "facebook.json: unknown member 'initialiseSeconds'"},
      {R"({"initializeSeconds": "1"})", "facebook.json: initializeSeconds must be a number from 0 to 3600"},
      {R"({"initializeSeconds": -1})", "facebook.json: initializeSeconds must be a number from 0 to 3600"},
      {R"({"initializeSucceeds": 1})", "facebook.json: initializeSucceeds must be true or false"},
      {R"({"activationNeedsTrackingFlag": "yes"})", "facebook.json: activationNeedsTrackingFlag must be true or false"},
      {R"({"eventsFile": "../escape.jsonl"})", "facebook.json: eventsFile must be a plain file name"},
      {R"({"eventsFile": ""})", "facebook.json: eventsFile must be a plain file name"},
      {R"({"appIdFile": "/etc/passwd"})", "facebook.json: appIdFile must be a plain file name"},
      {R"({"appIdVariable": "FB ID; rm"})", "facebook.json: appIdVariable must be an environment variable's name"},
      {deep.c_str(), "facebook.json: nested deeper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto result = ParseFacebookSettings(c.text, "facebook.json");
    EXPECT_FALSE(result.settings);
    // rfind with position 0 can match only at the start, so this is a prefix test. It lets a
    // message go on after the expected text, as the one for deep nesting may.
    EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << result.error;
  }
}

}  // namespace
