#pragma once
// MediationSdkModule: delivers the stand-in SDK's callbacks at the input phase of its world's
// frames (after the backend's events when it is made after them, as it is on first SDK use).
// Every SDK operation makes it in the current world; nothing else needs to.

#include "platform/core/world.h"

namespace mediation {

class MediationSdkModule final : public engine::WorldModule {
 public:
  explicit MediationSdkModule(engine::World& world) : world_(world) {}
  ~MediationSdkModule() override;
  MediationSdkModule(const MediationSdkModule&) = delete;
  MediationSdkModule& operator=(const MediationSdkModule&) = delete;

  void OnPhase(engine::Phase phase) override;

 private:
  engine::World& world_;
};

}  // namespace mediation
