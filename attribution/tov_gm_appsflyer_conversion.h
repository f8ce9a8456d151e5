#pragma once
// The attribution bridge's reading of the install's conversion data: the text checked (size,
// JSON object, "is_first_launch" a boolean, "af_status" text; null counts as absent), the noisy
// keys removed and the install's AppsFlyer id added, ready to store. Outside input: a fault is
// a result, never an exception.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TovanGMAppsFlyer {

struct ConversionDataReading {
  // The fault when the data is refused; empty when it was read.
  std::string error;
  bool isFirstLaunch = false;
  std::string afStatus;    // empty when absent
  std::string storedJson;  // the data without the excluded keys, with "appsFlyerId"

  [[nodiscard]] bool Accepted() const { return error.empty(); }
};

[[nodiscard]] ConversionDataReading ReadConversionData(std::string_view text, const std::vector<std::string>& excluded,
                                                       const std::string& appsFlyerId, std::size_t maxBytes);

}  // namespace TovanGMAppsFlyer
