#pragma once
// TestBackend: a platform backend for tests, benchmarks and tools. It owns facts a test sets and
// records what the platform asked of it; the PlatformBackend it gives refers to it. Until set
// otherwise it is offline, opens every address, answers the all-zero advertising id with
// tracking off, shows the headless phone's display, reads the real system files for the device
// facts, speaks the C locale and has no input.
//
//   engine::TestBackend backend;
//   backend.Install();
//   backend.SetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
//   backend.Push(engine::PlatformEvent::PointerDown({540, 960}));  // delivered at the next frame
//   EXPECT_EQ(backend.opened(), std::vector<std::string>{"https://example.test/"});

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/device/platform_backend.h"

namespace engine {

class TestBackend {
 public:
  TestBackend() = default;
  TestBackend(const TestBackend&) = delete;
  TestBackend& operator=(const TestBackend&) = delete;
  // Still installed, it resets the platform (ResetPlatformForTesting), so nothing is left
  // pointing at it.
  ~TestBackend();

  // The list of calls, all of them answered by this object; it must outlive their install.
  [[nodiscard]] PlatformBackend Backend();
  // InstallPlatformBackend(Backend()). While it stays installed, SetDisplay and SetDeviceFiles
  // install it again, so the change is seen at once.
  void Install();
  // Neither another backend nor a reset came since Install.
  [[nodiscard]] bool IsInstalled() const;

  // What every read of the reachability answers, from any thread; and how many reads there were.
  void SetReachability(NetworkReachability reachability) { reachability_ = reachability; }
  [[nodiscard]] int reachabilityReads() const { return reachabilityReads_; }

  // Every address handed to the opener, in order; the opener answers `succeeds` (true unless set).
  [[nodiscard]] const std::vector<std::string>& opened() const { return opened_; }
  void SetOpenSucceeds(bool succeeds) { openSucceeds_ = succeeds; }

  void SetAdvertisingId(AdvertisingIdAnswer answer) { advertisingId_ = std::move(answer); }

  // The display this backend reports, in pixels, dots per inch and Hz.
  void SetDisplay(DisplayFacts display);
  // The files SystemInfo reads (see DeviceFacts); a test points them at a folder of its own.
  void SetDeviceFiles(std::string machineIdPath, std::string osReleasePath, std::string dmiFolder);
  // The locale name the system language comes from; "C" unless set.
  void SetLocale(std::string locale) { locale_ = std::move(locale); }

  // Queued for the next poll (the input phase of the next frame), in the order pushed.
  void Push(PlatformEvent event) { events_.push_back(event); }
  [[nodiscard]] std::size_t pendingEvents() const { return events_.size(); }

 private:
  void InstallAgainIfInstalled();

  std::atomic<NetworkReachability> reachability_{NetworkReachability::NotReachable};
  std::atomic<int> reachabilityReads_{0};
  std::vector<std::string> opened_;
  bool openSucceeds_ = true;
  AdvertisingIdAnswer advertisingId_;
  DisplayFacts display_;
  DeviceFacts device_;
  std::string locale_ = "C";
  std::vector<PlatformEvent> events_;
  bool installed_ = false;
  std::uint64_t installedGeneration_ = 0;
};

}  // namespace engine
