#pragma once
// A fresh folder under /tmp for each test, removed afterwards, and a muted log capture.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/prefs/prefs_store.h"

namespace prefs_test {

class PrefsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/prefs-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    if (dir_.empty()) return;
    // A test may leave a folder without write permission behind.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_, ignored)) {
      if (entry.is_directory()) ::chmod(entry.path().c_str(), 0755);
    }
    std::filesystem::remove_all(dir_, ignored);
  }

  [[nodiscard]] const std::string& Dir() const { return dir_; }
  [[nodiscard]] std::string PathIn(const std::string& name) const { return dir_ + "/" + name; }
  [[nodiscard]] std::string DbPath() const { return PathIn("prefs.db"); }

  std::unique_ptr<engine::PrefsStore> OpenDb(engine::PrefsOptions options = {}) const {
    return engine::PrefsStore::Open(DbPath(), options);
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
  }

  // Names (not paths) of the entries of the folder that start with the prefix, sorted.
  [[nodiscard]] std::vector<std::string> NamesStartingWith(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  engine::LogCapture log_;

 private:
  std::string dir_;
};

}  // namespace prefs_test
