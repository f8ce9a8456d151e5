#pragma once
// Image: a sprite drawn in its rectangle, tinted with the graphic's colour. With a fill method
// only the fill amount of it is drawn (a bar), along that axis from the lower or left edge.

#include <string>
#include <utility>

#include "platform/ui/graphic.h"

namespace engine {

enum class FillMethod { None, Horizontal, Vertical };

class Image : public Graphic {
 public:
  // The sprite by name; empty draws a plain rectangle of the colour. A null name clears it.
  [[nodiscard]] const std::string& sprite() const { return sprite_; }
  void SetSprite(std::string name) { sprite_ = std::move(name); }
  void SetSprite(const char* name) { sprite_ = name != nullptr ? name : ""; }

  // 0 to 1; values outside are clamped, not-a-number is refused with a warning.
  [[nodiscard]] float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float amount);
  [[nodiscard]] FillMethod fillMethod() const { return fillMethod_; }
  void SetFillMethod(FillMethod method) { fillMethod_ = method; }

 private:
  std::string sprite_;
  float fillAmount_ = 1;
  FillMethod fillMethod_ = FillMethod::None;
};

}  // namespace engine
