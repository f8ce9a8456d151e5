#pragma once
// Material: a named set of colours and numbers that a renderer draws a surface with. The game
// fades and tints them; the desktop renderer reads "_Color" as the base colour.

#include <map>
#include <string>

#include "platform/core/math.h"

namespace engine {

class Material {
 public:
  explicit Material(std::string name = "Material") : name_(std::move(name)) {}

  [[nodiscard]] const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // The base colour, the property "_Color".
  [[nodiscard]] Color color() const { return GetColor("_Color"); }
  void SetColor(Color c) { SetColor("_Color", c); }

  [[nodiscard]] Color GetColor(const std::string& property) const {
    const auto it = colors_.find(property);
    return it != colors_.end() ? it->second : Color::white();
  }
  void SetColor(const std::string& property, Color c) { colors_[property] = c; }
  [[nodiscard]] float GetFloat(const std::string& property) const {
    const auto it = floats_.find(property);
    return it != floats_.end() ? it->second : 0.0f;
  }
  void SetFloat(const std::string& property, float v) { floats_[property] = v; }
  [[nodiscard]] bool HasProperty(const std::string& property) const {
    return colors_.count(property) != 0 || floats_.count(property) != 0;
  }

 private:
  std::string name_;
  std::map<std::string, Color> colors_;
  std::map<std::string, float> floats_;
};

}  // namespace engine
