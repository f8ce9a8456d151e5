/*
 * Loads the runner's settings from a JSON file and tells whether an address points at this
 * machine. Loading checks one thing after another and stops at the first that fails, so the caller
 * gets either complete settings or a message naming the file.
 */
#include "apps/runner/runner_settings.h"

#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/core/json_depth.h"

namespace runner {
namespace {

constexpr const char* kLevelListKey = "levelList";

}  // namespace

std::optional<RunnerSettings> LoadRunnerSettings(const std::string& path, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "can't read the settings file " + path;
    return std::nullopt;
  }
  std::stringstream text;
  text << file.rdbuf();
  // Tested on the raw text, before the parser builds a tree from it.
  if (!engine::JsonDepthWithin(text.view())) {
    error = "the settings file " + path + " nests deeper than " + std::to_string(engine::kMaxJsonDepth) + " levels";
    return std::nullopt;
  }
  // With exceptions off, a syntax error or an empty file yields a discarded value, caught just
  // below.
  const nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) {
    error = "the settings file " + path + " is not a JSON object";
    return std::nullopt;
  }
  RunnerSettings settings;
  const auto gameId = j.find("gameId");
  // The type test comes first, so 1.5 or "7" is refused before any comparison; the upper bound
  // keeps the conversion to 32 bits exact.
  if (gameId == j.end() || !gameId->is_number_integer() || *gameId < 1 ||
      *gameId > std::numeric_limits<std::int32_t>::max()) {
    error = "the settings file " + path + " needs \"gameId\", a whole number from 1";
    return std::nullopt;
  }
  settings.gameId = gameId->get<std::int32_t>();
  const auto url = j.find("trackerUrl");
  if (url == j.end() || !url->is_string()) {
    error = "the settings file " + path + " needs \"trackerUrl\", a text";
    return std::nullopt;
  }
  settings.trackerUrl = url->get<std::string>();
  // The list may be missing and then stays empty, but one wrong entry fails the whole file.
  if (const auto levels = j.find(kLevelListKey); levels != j.end()) {
    const auto bad = [&] {
      error = std::string("the settings file ") + path + " needs \"" + kLevelListKey + "\" to be a list of level names";
      return std::nullopt;
    };
    if (!levels->is_array()) return bad();
    for (const auto& level : *levels) {
      if (!level.is_string() || level.get<std::string>().empty()) return bad();
      settings.levelList.push_back(level.get<std::string>());
    }
  }
  return settings;
}

bool IsLoopbackUrl(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  std::string host = url.substr(scheme + 3);
  host = host.substr(0, host.find('/'));
  // A bracketed IPv6 host is handled before the port is cut off, because the cut at the first
  // colon would split it. Otherwise "localhost:8080/tracker" shrinks to "localhost:8080", then to
  // "localhost".
  if (!host.empty() && host.front() == '[') return host.rfind("[::1]", 0) == 0;
  host = host.substr(0, host.find(':'));
  return host == "localhost" || host.rfind("127.", 0) == 0;
}

}  // namespace runner
