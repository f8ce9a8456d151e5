/*
 * Turns the marker of an outstanding batch into a small JSON object and back. Parse checks the
 * nesting, the syntax and then the members one after another, and the first check that fails gives
 * the reason. Members it does not know are ignored.
 */
#include "gm/stored_batch.h"

#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "gm/progress_batch.h"
#include "gm/value_text.h"
#include "platform/core/json_depth.h"

namespace TovanGM {
namespace {

// Returning nullopt_t lets callers with different optional types refuse in one statement; a null
// `error` drops the reason.
std::nullopt_t Refuse(std::string* error, std::string why) {
  if (error != nullptr) *error = std::move(why);
  return std::nullopt;
}

// A whole number from `least` to `most`, as this text writes it.
std::optional<std::uint64_t> WholeNumber(const nlohmann::json& object, const char* member, std::uint64_t least,
                                         std::uint64_t most) {
  const auto it = object.find(member);
  // The parser marks a number as unsigned only when it has no minus sign, fraction or exponent, so
  // -1, 1.0 and 1e3 all stop here.
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  const auto value = it->get<std::uint64_t>();
  if (value < least || value > most) return std::nullopt;
  return value;
}

}  // namespace

std::string StoredBatch::Text() const {
  std::string text = "{\"batchId\":";
  AppendJsonString(text, batchId);
  text += ",\"count\":" + std::to_string(count) + ",\"generation\":" + std::to_string(generation) + "}";
  return text;
}

std::optional<StoredBatch> StoredBatch::Parse(std::string_view text, std::string* error) {
  if (!engine::JsonDepthWithin(text))
    return Refuse(error, "nested deeper than " + std::to_string(engine::kMaxJsonDepth) + " levels");
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return Refuse(error, "not JSON");
  if (!j.is_object()) return Refuse(error, "not a JSON object");
  const auto id = j.find("batchId");
  if (id == j.end() || !id->is_string() || !IsBatchId(id->get_ref<const std::string&>()))
    return Refuse(error, "\"batchId\" is not a batch id");
  const std::optional<std::uint64_t> count =
      WholeNumber(j, "count", 1, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  if (!count) return Refuse(error, "\"count\" is not a whole number of at least 1");
  // The upper bound also keeps the cast to a signed value below exact: 2^62 passes, 2^62 + 1 is
  // refused.
  const std::optional<std::uint64_t> generation =
      WholeNumber(j, "generation", 0, static_cast<std::uint64_t>(kMaxGeneration));
  if (!generation) return Refuse(error, "\"generation\" is not a whole number from 0 to 2^62");
  return StoredBatch{id->get<std::string>(), static_cast<std::size_t>(*count), static_cast<std::int64_t>(*generation)};
}

}  // namespace TovanGM
