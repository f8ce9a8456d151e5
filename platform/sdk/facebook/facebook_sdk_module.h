#pragma once
// FacebookSdkModule: runs the stand-in Facebook SDK's callbacks at the input phase of its world's
// frames. Every SDK operation makes it in the current world; nothing else needs to.

#include "platform/core/world.h"

namespace facebook {

class FacebookSdkModule final : public engine::WorldModule {
 public:
  explicit FacebookSdkModule(engine::World& world) : world_(world) {}
  ~FacebookSdkModule() override;
  FacebookSdkModule(const FacebookSdkModule&) = delete;
  FacebookSdkModule& operator=(const FacebookSdkModule&) = delete;

  void OnPhase(engine::Phase phase) override;

 private:
  engine::World& world_;
};

}  // namespace facebook
