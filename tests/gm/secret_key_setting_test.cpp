/*
 * Checks where the secret key is read from, an environment variable first and then the first line
 * of a file in the given directory, and what the error says when neither yields a key; each test
 * works in its own temporary directory and starts with the variable unset.
 */
#include "gm/secret_key_setting.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class SecretKeySettingTest : public ::testing::Test {
 protected:
  SecretKeySettingTest() {
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array.
    char pattern[] = "/tmp/secret-key-test-XXXXXX";
    dir = ::mkdtemp(pattern);
    ::unsetenv(TovanGM::kSecretKeyVariable);
  }
  ~SecretKeySettingTest() override {
    ::unsetenv(TovanGM::kSecretKeyVariable);
    std::filesystem::remove_all(dir);
  }
  void WriteFile(const std::string& text) { std::ofstream(dir + "/secret_key") << text; }
  std::string dir;
};

TEST_F(SecretKeySettingTest, TheVariableWinsThenTheFilesFirstLine) {
  std::string error;
  WriteFile("  from-file-key \nsecond line\n");
  EXPECT_EQ(TovanGM::ReadSecretKeySetting(dir, error), "from-file-key");
  ::setenv(TovanGM::kSecretKeyVariable, " from-env ", 1);
  EXPECT_EQ(TovanGM::ReadSecretKeySetting(dir, error), "from-env");
  ::setenv(TovanGM::kSecretKeyVariable, "   ", 1);  // blank: as if unset
  EXPECT_EQ(TovanGM::ReadSecretKeySetting(dir, error), "from-file-key");
}

TEST_F(SecretKeySettingTest, MissingOrEmptyKeysSayWhereTheyWereLookedFor) {
  std::string error;
  EXPECT_EQ(TovanGM::ReadSecretKeySetting(dir, error), std::nullopt);
  EXPECT_NE(error.find("TOVAN_GM_SECRET_KEY"), std::string::npos);
  EXPECT_NE(error.find(dir + "/secret_key"), std::string::npos);
  // The file exists now but its first line is blank, which gets a message of its own.
  WriteFile("\n");
  EXPECT_EQ(TovanGM::ReadSecretKeySetting(dir, error), std::nullopt);
  EXPECT_NE(error.find("is empty"), std::string::npos);
}

}  // namespace
