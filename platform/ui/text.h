#pragma once
// Text: a string drawn in its rectangle. The string is kept exactly as given, rich-text tags
// such as <b> and <color=#02CE55> included; reading them is the renderer's job.

#include <string>
#include <utility>

#include "platform/ui/graphic.h"

namespace engine {

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

class Text : public Graphic {
 public:
  [[nodiscard]] const std::string& text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  // A null string sets the empty text.
  void SetText(const char* text) { text_ = text != nullptr ? text : ""; }

  // In pixels; sizes below 1 are refused with a warning.
  [[nodiscard]] int fontSize() const { return fontSize_; }
  void SetFontSize(int size);
  [[nodiscard]] TextAnchor alignment() const { return alignment_; }
  void SetAlignment(TextAnchor alignment) { alignment_ = alignment; }

 private:
  std::string text_;
  int fontSize_ = 14;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
};

}  // namespace engine
