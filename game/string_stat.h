#pragma once
// StringStat: a text. Also the base of the list, dictionary and model stats, whose text is the
// JSON of their model, regenerated on every change of the model and rebuilt into it by
// Reconstruct when the store loads it.

#include <any>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/base_stat.h"

namespace ZanStats {

class StringStat : public BaseStat {
 public:
  explicit StringStat(std::string current = "") : Current(std::move(current)) {}

  // The value; for the JSON-backed stats, the JSON text of the model.
  std::string Current;

  [[nodiscard]] StatType GetStatType() const override { return StatType::Of<std::string>(); }

  // Takes a stored text as the value, leaving the stat clean (it matches the store). The JSON
  // stats rebuild their model from it and return false, unchanged, for text that is not a model
  // of theirs.
  virtual bool Reconstruct(const std::string& value) {
    Current = value;
    return true;
  }

 protected:
  [[nodiscard]] std::any GetValue() const override { return Current; }
  bool SetValue(std::any value) override {
    std::string v = std::any_cast<std::string>(std::move(value));
    if (v == Current) return false;
    Current = std::move(v);
    SetIsDirty(true);
    return true;
  }

  // Stored text is outside input: nulls for text that is not JSON or is nested too deep to
  // handle safely.
  [[nodiscard]] static nlohmann::json ParseJson(std::string_view text);
};

}  // namespace ZanStats
