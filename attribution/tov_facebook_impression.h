#pragma once
// What the Facebook reporter reads from an ad impression's JSON text: the ad unit format, the
// currency and the publisher revenue. The text comes from the ad mediation SDK, so it is outside
// input: anything that is not a JSON object with members of the expected kinds is refused.

#include <optional>
#include <string>
#include <string_view>

namespace TovanFacebook {

struct TovFacebookImpression {
  std::string adUnitFormat;                // "adunit_format"; empty when absent
  std::string currency;                    // "currency"; empty when absent
  std::optional<double> publisherRevenue;  // "publisher_revenue"; absent or null reads as none
};

// The impression, or nullopt with the reason in *error (not JSON, not an object, a member of the
// wrong kind, nested too deep).
[[nodiscard]] std::optional<TovFacebookImpression> ParseTovFacebookImpression(std::string_view json,
                                                                              std::string* error = nullptr);

}  // namespace TovanFacebook
