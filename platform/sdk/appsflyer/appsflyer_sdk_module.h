#pragma once
// AppsFlyerSdkModule: runs the stand-in AppsFlyer SDK's callbacks at the input phase of its
// world's frames. Every SDK operation makes it in the current world; nothing else needs to.

#include "platform/core/world.h"

namespace appsflyer {

class AppsFlyerSdkModule final : public engine::WorldModule {
 public:
  explicit AppsFlyerSdkModule(engine::World& world) : world_(world) {}
  ~AppsFlyerSdkModule() override;
  AppsFlyerSdkModule(const AppsFlyerSdkModule&) = delete;
  AppsFlyerSdkModule& operator=(const AppsFlyerSdkModule&) = delete;

  void OnPhase(engine::Phase phase) override;

 private:
  engine::World& world_;
};

}  // namespace appsflyer
