/*
 * Builds a PlatformBackend whose functions capture this object, so a new reachability, locale or
 * event is seen without another install. The display and the device file paths are copied instead,
 * so their setters install again while this backend is the current one.
 */
#include "platform/device/test_backend.h"

#include <utility>

#include "platform/device/backend_install.h"

namespace engine {

TestBackend::~TestBackend() {
  // A backend that has been replaced must not reset the one that took its place.
  if (IsInstalled()) ResetPlatformForTesting();
}

PlatformBackend TestBackend::Backend() {
  PlatformBackend backend;
  backend.device = device_;
  backend.device.locale = [this] { return locale_; };
  backend.display = display_;
  backend.reachability = [this] {
    ++reachabilityReads_;
    return reachability_.load();
  };
  backend.openUrl = [this](const std::string& url) {
    opened_.push_back(url);
    return openSucceeds_;
  };
  backend.advertisingId = [this] { return advertisingId_; };
  backend.poll = [this](std::vector<PlatformEvent>& out) {
    out.insert(out.end(), events_.begin(), events_.end());
    events_.clear();
  };
  return backend;
}

void TestBackend::Install() {
  InstallPlatformBackend(Backend());
  installed_ = true;
  // Read after the install, which has just raised the number; an earlier reading would make
  // IsInstalled false at once.
  installedGeneration_ = BackendInstall::Generation();
}

bool TestBackend::IsInstalled() const { return installed_ && installedGeneration_ == BackendInstall::Generation(); }

void TestBackend::SetDisplay(DisplayFacts display) {
  display_ = display;
  InstallAgainIfInstalled();
}

void TestBackend::SetDeviceFiles(std::string machineIdPath, std::string osReleasePath, std::string dmiFolder) {
  device_.machineIdPath = std::move(machineIdPath);
  device_.osReleasePath = std::move(osReleasePath);
  device_.dmiFolder = std::move(dmiFolder);
  InstallAgainIfInstalled();
}

void TestBackend::InstallAgainIfInstalled() {
  if (IsInstalled()) Install();
}

}  // namespace engine
