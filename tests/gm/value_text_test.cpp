#include "gm/value_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// The writer's own escaping is the reference: every ASCII byte, alone and amid text, comes out as
// the JSON writer would write it, and text that is not ASCII (valid or broken UTF-8) too.
TEST(AppendJsonString, WritesWhatTheJsonWriterWrites) {
  const auto reference = [](const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  std::string all;
  for (int c = 0; c < 0x80; ++c) {
    const std::string one(1, static_cast<char>(c));
    std::string out = "prefix:";
    TovanGM::AppendJsonString(out, one);
    EXPECT_EQ(out, "prefix:" + reference(one)) << "byte " << c;
    all += one + "x\"{}";
  }
  for (const std::string& text : {all, std::string(R"({"impressionDataList":[{"n":"A","c":1}]})"),
                                  std::string("caf\xc3\xa9 \"q\""), std::string("broken \xff\xfe end"), std::string()}) {
    std::string out;
    TovanGM::AppendJsonString(out, text);
    EXPECT_EQ(out, reference(text));
  }
}

}  // namespace
