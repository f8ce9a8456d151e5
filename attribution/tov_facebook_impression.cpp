/*
 * Reads the three members the Facebook reporter needs from an impression's JSON text and refuses
 * the whole text when one of them has the wrong kind.
 */
#include "attribution/tov_facebook_impression.h"

#include <nlohmann/json.hpp>

#include "platform/core/json_depth.h"

namespace TovanFacebook {

std::optional<TovFacebookImpression> ParseTovFacebookImpression(std::string_view json, std::string* error) {
  const auto fail = [error](std::string why) -> std::optional<TovFacebookImpression> {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  // Checked on the raw text, before the parser builds a tree from it.
  if (!engine::JsonDepthWithin(json)) return fail("nested too deep");
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("not JSON: ") + e.what());
  }
  if (!root.is_object()) return fail("not a JSON object");

  TovFacebookImpression impression;
  // Absent and null both succeed and leave the field empty; only a present value of another kind
  // fails, such as "currency": 5.
  const auto text = [&](const char* key, std::string& into) {
    const auto it = root.find(key);
    if (it == root.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    into = it->get<std::string>();
    return true;
  };
  if (!text("adunit_format", impression.adUnitFormat)) return fail("adunit_format is not a string");
  if (!text("currency", impression.currency)) return fail("currency is not a string");
  // Whole numbers are accepted too: 2 is read as 2.0.
  if (const auto it = root.find("publisher_revenue"); it != root.end() && !it->is_null()) {
    if (!it->is_number()) return fail("publisher_revenue is not a number");
    impression.publisherRevenue = it->get<double>();
  }
  return impression;
}

}  // namespace TovanFacebook
