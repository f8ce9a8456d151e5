#pragma once
// TextMesh: text placed in the world (a wall's "x3", a level's sign), facing along the object's
// -Z so that a camera behind the runner (looking +Z) reads it. The string is kept exactly as
// given, rich-text tags such as <b> or <color=#FFCC00> included; reading them is the drawing's job.
//   auto& label = wall.AddComponent<engine::TextMesh>();
//   label.SetText("x2");
//   label.SetCharacterSize(1.5f);            // world units per line
//   label.SetColor(engine::Color::white());

#include <string>
#include <utility>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/ui/text.h"

namespace engine {

// How the lines of a several-line text line up with each other.
enum class TextAlignment { Left, Center, Right };

class TextMesh final : public Component {
 public:
  [[nodiscard]] const std::string& text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  // A null string sets the empty text.
  void SetText(const char* text) { text_ = text != nullptr ? text : ""; }

  // Height of one line of text in local units (world units at scale 1); 1 unless set. Zero,
  // negative and non-finite sizes are refused with a warning.
  [[nodiscard]] float characterSize() const { return characterSize_; }
  void SetCharacterSize(float size);
  // Pixels the glyphs are drawn at before they are scaled to characterSize: sharpness only, the
  // text's size in the world does not change. Sizes below 1 are refused with a warning.
  [[nodiscard]] int fontSize() const { return fontSize_; }
  void SetFontSize(int size);

  [[nodiscard]] Color color() const { return color_; }
  void SetColor(Color color) { color_ = color; }

  // Which point of the text's block sits at the object's origin; the middle of it unless set.
  [[nodiscard]] TextAnchor anchor() const { return anchor_; }
  void SetAnchor(TextAnchor anchor) { anchor_ = anchor; }
  [[nodiscard]] TextAlignment alignment() const { return alignment_; }
  void SetAlignment(TextAlignment alignment) { alignment_ = alignment; }

 private:
  std::string text_;
  float characterSize_ = 1;
  int fontSize_ = 64;
  Color color_ = Color::white();
  TextAnchor anchor_ = TextAnchor::MiddleCenter;
  TextAlignment alignment_ = TextAlignment::Center;
};

}  // namespace engine
