#pragma once
// The repository's own data folder and its level list, for the tests that play the shipped levels.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace track_testing {

inline std::string DataFolder() {
  return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data").string();
}

// The level list of data/settings.json; empty when the file or the list is missing.
inline std::vector<std::string> LevelList() {
  std::ifstream file(DataFolder() + "/settings.json");
  const nlohmann::json settings = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
  std::vector<std::string> levels;
  if (settings.is_object() && settings.contains("levelList") && settings["levelList"].is_array())
    for (const auto& name : settings["levelList"])
      if (name.is_string()) levels.push_back(name.get<std::string>());
  return levels;
}

}  // namespace track_testing
