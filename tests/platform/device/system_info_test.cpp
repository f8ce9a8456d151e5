// SystemInfo: the device id (hashed machine id, or a kept random id), and the operating system
// and model texts, all read from fixture files in a temporary folder.

#include "platform/device/system_info.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/core/log.h"
#include "platform/device/application.h"
#include "platform/device/platform_backend.h"
#include "platform/device/test_backend.h"

namespace {

namespace fs = std::filesystem;
using engine::Application;
using engine::SystemInfo;

constexpr const char* kMachineId = "0123456789abcdef0123456789abcdef";

bool IsDeviceIdShape(const std::string& id) {
  return id.size() == 16 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A fresh temporary folder for the fixture files and the app's data, with the backend's device
// files and the application's data folder pointed at it; the platform is reset afterwards.
class SystemInfoTest : public ::testing::Test {
 protected:
  SystemInfoTest() {
    std::string pattern = (fs::temp_directory_path() / "system_info_test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
    Application::SetPersistentDataPath((root_ / "data").string());
    backend_.SetDeviceFiles(MachineIdPath().string(), (root_ / "os-release").string(), (root_ / "dmi").string());
    backend_.Install();
  }

  ~SystemInfoTest() override {
    engine::ResetPlatformForTesting();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const fs::path& root() const { return root_; }
  fs::path MachineIdPath() const { return root_ / "machine-id"; }
  fs::path DeviceIdPath() const { return root_ / "data" / "device_id"; }
  engine::LogCapture& log() { return log_; }

  void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

  std::optional<std::string> Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Asks again as a new run of the program would, which installs its backend afresh.
  std::string IdOfANewRun() {
    backend_.Install();
    return SystemInfo::deviceUniqueIdentifier();
  }

 private:
  engine::TestBackend backend_;
  fs::path root_;
  engine::LogCapture log_;
};

TEST_F(SystemInfoTest, DeviceIdIsAnAppKeyedHashOfTheMachineId) {
  Write(MachineIdPath(), std::string(kMachineId) + "\n");
  const std::string id = SystemInfo::deviceUniqueIdentifier();
  // HMAC-SHA256(key "com.tovan.runner", message kMachineId), first 8 bytes, worked out apart.
  EXPECT_EQ(id, "e5700e6513da684f");
  EXPECT_TRUE(IsDeviceIdShape(id)) << id;
  EXPECT_EQ(std::string(kMachineId).find(id), std::string::npos);
  EXPECT_EQ(id.find(std::string(kMachineId).substr(0, 8)), std::string::npos);
  EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), id);
  EXPECT_EQ(IdOfANewRun(), id);

  Application::SetIdentifier("com.tovan.other");
  const std::string otherApp = IdOfANewRun();
  EXPECT_EQ(otherApp, "2b234e98cfcfb24d");
  EXPECT_NE(otherApp, id);

  Application::SetIdentifier("com.tovan.runner");
  Write(MachineIdPath(), "fedcba9876543210fedcba9876543210\n");
  const std::string otherMachine = IdOfANewRun();
  EXPECT_TRUE(IsDeviceIdShape(otherMachine)) << otherMachine;
  EXPECT_NE(otherMachine, id);

  // The machine id is enough: nothing is written to the data folder, and nothing is logged.
  EXPECT_FALSE(fs::exists(DeviceIdPath()));
  EXPECT_TRUE(log().Entries().empty());
}

TEST_F(SystemInfoTest, DeviceIdIsWorkedOutOncePerProcess) {
  Write(MachineIdPath(), kMachineId);  // no final newline: the same id as with one
  const std::string id = SystemInfo::deviceUniqueIdentifier();
  EXPECT_EQ(id, "e5700e6513da684f");
  Write(MachineIdPath(), "fedcba9876543210fedcba9876543210\n");
  Application::SetIdentifier("com.tovan.other");
  EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), id);
}

TEST_F(SystemInfoTest, WithoutAMachineIdARandomIdIsKeptInTheDataFolder) {
  for (const bool emptyMachineId : {false, true}) {
    SCOPED_TRACE(emptyMachineId ? "empty machine-id" : "no machine-id");
    fs::remove_all(root() / "data");
    if (emptyMachineId) Write(MachineIdPath(), "\n");
    const std::string id = IdOfANewRun();
    EXPECT_TRUE(IsDeviceIdShape(id)) << id;
    EXPECT_EQ(Read(DeviceIdPath()), id + "\n");
    EXPECT_EQ(IdOfANewRun(), id);  // read back, not made again
    EXPECT_EQ(Read(DeviceIdPath()), id + "\n");
  }
  EXPECT_TRUE(log().Entries().empty());

  // Ids written by hand in capitals are still ids.
  Write(DeviceIdPath(), "00AB00CD00EF0012");
  EXPECT_EQ(IdOfANewRun(), "00ab00cd00ef0012");
  EXPECT_TRUE(log().Entries().empty());
}

TEST_F(SystemInfoTest, EmptyDataPathKeepsTheIdInTheCurrentFolder) {
  const fs::path previous = fs::current_path();
  fs::create_directories(root() / "cwd");
  fs::current_path(root() / "cwd");
  Application::SetPersistentDataPath("");
  const std::string id = IdOfANewRun();
  fs::current_path(previous);
  EXPECT_EQ(Read(root() / "cwd" / "device_id"), id + "\n");
}

TEST_F(SystemInfoTest, DamagedIdFileIsReplacedWithAWarning) {
  const char* damaged[] = {
      "",                    // empty
      "0123456789abcde",     // 15 digits
      "0123456789abcdef0",   // 17 digits
      "0123456789abcdeg",    // not hex
      "0123 456789abcdef",   // space inside
      "0x0123456789abcd",
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    log().Clear();
    Write(DeviceIdPath(), text);
    const std::string id = IdOfANewRun();
    EXPECT_TRUE(IsDeviceIdShape(id)) << id;
    EXPECT_EQ(Read(DeviceIdPath()), id + "\n");
    EXPECT_EQ(log().Entries().size(), 1u);
    EXPECT_EQ(log().Count(engine::LogType::Warning,
                          "SystemInfo: " + DeviceIdPath().string() + " does not hold a device id; a new one replaces it"),
              1u);
    EXPECT_EQ(IdOfANewRun(), id);  // the replacement is what later runs read
  }
}

TEST_F(SystemInfoTest, UnwritableDataFolderGivesAnIdForThisProcessOnly) {
  // A data folder below a plain file can never be made, even by root.
  Write(root() / "blocker", "not a folder");
  const fs::path folder = root() / "blocker" / "data";
  Application::SetPersistentDataPath(folder.string());

  const std::string id = IdOfANewRun();
  EXPECT_TRUE(IsDeviceIdShape(id)) << id;
  EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), id);
  EXPECT_EQ(log().Count(engine::LogType::Warning, "SystemInfo: can't write " + (folder / "device_id").string() +
                                                      "; the device id lasts for this process only"),
            1u);
  // Nothing was kept, so the next run makes another random id.
  EXPECT_NE(IdOfANewRun(), id);
  EXPECT_EQ(log().CountContaining("for this process only"), 2u);
}

TEST_F(SystemInfoTest, OperatingSystemAndModelTexts) {
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  const std::string kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;

  struct Case {
    const char* what;
    const char* osRelease;  // nullptr: no file
    const char* vendor;     // nullptr: no file
    const char* product;    // nullptr: no file
    std::string os;
    std::string model;
  };
  const Case cases[] = {
      {"typical desktop", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Tovan Systems\n", "Lumen 14\n", "Debian GNU/Linux 12 (bookworm) (" + kernel + ")", "Tovan Systems Lumen 14"},
      {"no os-release, no dmi", nullptr, nullptr, nullptr, kernel, std::string("Desktop (") + u.machine + ")"},
      {"vendor repeated in the product", "PRETTY_NAME=Arch Linux\n", "Framework", "Framework Laptop 13",
       "Arch Linux (" + kernel + ")", "Framework Laptop 13"},
      {"vendor repeated in another case", "PRETTY_NAME='Fedora Linux 40'\n", "LENOVO", "Lenovo ThinkPad X1",
       "Fedora Linux 40 (" + kernel + ")", "Lenovo ThinkPad X1"},
      {"vendor is only a prefix of the product's first word", "PRETTY_NAME=\"Say \\\"hi\\\" OS\"\n", "Dell",
       "Dellwood 5", "Say \"hi\" OS (" + kernel + ")", "Dell Dellwood 5"},
      {"os-release without a pretty name, blank vendor", "NAME=Something\nID=something\n", "  \n", "Box 3",
       kernel, "Box 3"},
      {"product missing", "  PRETTY_NAME=\"Ubuntu 24.04 LTS\"  \n", "  QEMU  ", nullptr,
       "Ubuntu 24.04 LTS (" + kernel + ")", "QEMU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root() / "os-release");
    fs::remove_all(root() / "dmi");
    if (c.osRelease != nullptr) Write(root() / "os-release", c.osRelease);
    if (c.vendor != nullptr) Write(root() / "dmi" / "sys_vendor", c.vendor);
    if (c.product != nullptr) Write(root() / "dmi" / "product_name", c.product);
    EXPECT_EQ(SystemInfo::operatingSystem(), c.os);
    EXPECT_EQ(SystemInfo::deviceModel(), c.model);
  }
}

}  // namespace
