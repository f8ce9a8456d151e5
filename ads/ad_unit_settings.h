#pragma once
// The ad unit ids of every app the wrapper serves, as the editor stores them on the component:
// by bundle id, then platform, then environment. An empty id means the app does not use that
// format. In a template:
//
//   "_adUnitKeys": {"m_keys": ["com.tovan.runner"],
//                   "m_values": [{"Android": {"m_keys": ["Production"],
//                                             "m_values": [{"BannerKey": "b", "InterstitialKey": "i",
//                                                           "RewardedKey": "r"}]},
//                                 "IOS": {"m_keys": [], "m_values": []}}]}

#include <string>

#include "foundation/serializable_dictionary.h"
#include "platform/resources/field_codec.h"

namespace TovanAd {

enum class AdEnvironment { Test = 0, Production = 1 };

// "Test" or "Production"; another value gives its number.
[[nodiscard]] std::string ToString(AdEnvironment environment);

struct AdUnit {
  std::string BannerKey;
  std::string InterstitialKey;
  std::string RewardedKey;

  friend bool operator==(const AdUnit&, const AdUnit&) = default;

  static void DescribeTemplate(engine::FieldBuilder<AdUnit>& f) {
    f.Field("BannerKey", &AdUnit::BannerKey)
        .Field("InterstitialKey", &AdUnit::InterstitialKey)
        .Field("RewardedKey", &AdUnit::RewardedKey);
  }
};

using Platforms = TovanUtils::SerializableDictionary<AdEnvironment, AdUnit>;

struct PlatformSettings {
  Platforms IOS;
  Platforms Android;

  static void DescribeTemplate(engine::FieldBuilder<PlatformSettings>& f) {
    f.Field("IOS", &PlatformSettings::IOS).Field("Android", &PlatformSettings::Android);
  }
};

using AdUnitKeys = TovanUtils::SerializableDictionary<std::string, PlatformSettings>;

}  // namespace TovanAd
