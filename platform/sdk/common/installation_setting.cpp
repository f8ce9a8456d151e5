/*
 * Finds a value in an environment variable or, failing that, in the first line of a data-folder
 * file. A blank value counts as absent in both places. The two name checks let a settings parser
 * refuse bad names before any lookup uses them.
 */
#include "platform/sdk/common/installation_setting.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace sdk {
namespace {

// The result points into the caller's text, so it must be copied before that text goes away.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

// Letters are ASCII only, whatever the locale: "_KEY1" passes, "1KEY" and "MY-KEY" do not.
bool IsVariableName(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

InstallationSetting ReadInstallationSetting(const std::string& variable, const std::string& file,
                                            const std::string& dataDir) {
  InstallationSetting result;
  if (const char* fromEnvironment = std::getenv(variable.c_str())) {
    std::string value(Trim(fromEnvironment));
    // A variable set to nothing but blanks falls through to the file.
    if (!value.empty()) {
      result.value = std::move(value);
      result.source = variable;
      return result;
    }
  }
  const std::string path = (std::filesystem::path(dataDir) / file).string();
  std::ifstream in(path);
  std::string line;
  // Later lines are never read, so a blank first line means no value.
  if (in && std::getline(in, line)) {
    std::string value(Trim(line));
    if (!value.empty()) {
      result.value = std::move(value);
      result.source = path;
      return result;
    }
  }
  // With no value, source names both places tried, for use in a message.
  result.source = variable + " or " + path;
  return result;
}

}  // namespace sdk
