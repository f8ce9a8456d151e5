#pragma once
// GameSettings: the boot component's editor record of the game's store and reporting options.

#include <string>

#include "platform/resources/field_codec.h"

namespace TovanGM {

struct GameSettings {
  std::string AppStoreId;  // the App Store id, used on iOS
  bool PersistentProgressEnabled = false;
  bool SubscriptionEnabled = false;
  bool LegacyMarketingEnabled = false;

  static void DescribeTemplate(engine::FieldBuilder<GameSettings>& f) {
    f.Field("AppStoreId", &GameSettings::AppStoreId)
        .Field("PersistentProgressEnabled", &GameSettings::PersistentProgressEnabled)
        .Field("SubscriptionEnabled", &GameSettings::SubscriptionEnabled)
        .Field("LegacyMarketingEnabled", &GameSettings::LegacyMarketingEnabled);
  }
};

}  // namespace TovanGM
