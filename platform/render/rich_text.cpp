/*
 * Turns a tagged string into runs of one style each, in one pass from left to right. ParseRichText
 * looks for a '<' with a '>' close behind it, ParseTag and its helpers decide whether what lies
 * between is a tag, and Reader keeps the styles open at that point. The text before an accepted
 * tag is added before the tag is applied, so it keeps the style that held until then. A candidate
 * refused at any step simply stays in the pending text.
 */
#include "platform/render/rich_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>

namespace engine {
namespace {

// The longest tag we look for a '>' in; "color=#RRGGBBAA" is 15. A bound keeps a text of many
// '<' without a '>' linear.
constexpr std::size_t kMaxTagLength = 24;

struct NamedColor {
  std::string_view name;
  std::uint32_t rgb;
};

constexpr NamedColor kNamedColors[] = {
    {"black", 0x000000},  {"white", 0xFFFFFF},  {"red", 0xFF0000},     {"green", 0x008000},
    {"lime", 0x00FF00},   {"blue", 0x0000FF},   {"yellow", 0xFFFF00},  {"orange", 0xFFA500},
    {"cyan", 0x00FFFF},   {"aqua", 0x00FFFF},   {"magenta", 0xFF00FF}, {"fuchsia", 0xFF00FF},
    {"purple", 0x800080}, {"grey", 0x808080},   {"gray", 0x808080},    {"silver", 0xC0C0C0},
    {"brown", 0xA52A2A},  {"maroon", 0x800000}, {"navy", 0x000080},    {"teal", 0x008080},
    {"olive", 0x808000},  {"lightblue", 0xADD8E6}, {"darkblue", 0x0000A0},
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

float Channel(std::uint32_t value, int shift) { return static_cast<float>((value >> shift) & 0xFFu) / 255.0f; }

// "#RRGGBB", "#RRGGBBAA" or a name.
std::optional<Color> ParseColor(std::string_view value) {
  if (!value.empty() && value[0] == '#') {
    const std::string_view hex = value.substr(1);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    std::uint32_t bits = 0;
    for (char c : hex) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      // Eight digits fill the 32 bits exactly, so the length check above also keeps this shift
      // from losing any.
      bits = bits << 4 | static_cast<std::uint32_t>(d);
    }
    // Six digits get an opaque alpha byte: #02CE55 becomes 0x02CE55FF, and both forms are then
    // split alike.
    if (hex.size() == 6) bits = bits << 8 | 0xFFu;
    return Color(Channel(bits, 24), Channel(bits, 16), Channel(bits, 8), Channel(bits, 0));
  }
  // Names must match exactly, case included, so "Red" is not a colour here.
  for (const NamedColor& named : kNamedColors)
    if (named.name == value) return Color(Channel(named.rgb, 16), Channel(named.rgb, 8), Channel(named.rgb, 0), 1);
  return std::nullopt;
}

std::optional<float> ParseSize(std::string_view value) {
  float size = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, size, std::chars_format::fixed);
  // The number must take up the whole value: the fixed format stops "1e3" at the 'e', and "48px"
  // stops at the 'p'. from_chars also reads "inf" and "nan", which isfinite refuses. The limit
  // holds for the number as written, before sizeScale.
  if (error != std::errc() || stop != end || !std::isfinite(size) || size <= 0 || size > kMaxRichTextSize)
    return std::nullopt;
  return size;
}

enum class TagKind { Bold, Italic, Color, Size };

// The value fields count only in opening tags: color for Color, size for Size. A closing tag
// leaves them at their defaults.
struct Tag {
  TagKind kind;
  bool closing;
  Color color;
  float size = 0;
};

std::optional<Tag> ParseTag(std::string_view content) {
  const bool closing = !content.empty() && content[0] == '/';
  if (closing) {
    content.remove_prefix(1);
    if (content == "b") return Tag{TagKind::Bold, true, {}};
    if (content == "i") return Tag{TagKind::Italic, true, {}};
    if (content == "color") return Tag{TagKind::Color, true, {}};
    if (content == "size") return Tag{TagKind::Size, true, {}};
    return std::nullopt;
  }
  if (content == "b") return Tag{TagKind::Bold, false, {}};
  if (content == "i") return Tag{TagKind::Italic, false, {}};
  constexpr std::string_view kColor = "color=";
  constexpr std::string_view kSize = "size=";
  if (content.starts_with(kColor)) {
    const auto color = ParseColor(content.substr(kColor.size()));
    if (!color) return std::nullopt;
    return Tag{TagKind::Color, false, *color};
  }
  if (content.starts_with(kSize)) {
    const auto size = ParseSize(content.substr(kSize.size()));
    if (!size) return std::nullopt;
    return Tag{TagKind::Size, false, {}, *size};
  }
  return std::nullopt;
}

class Reader {
 public:
  Reader(Color base, float baseSize, float sizeScale) : base_(base), baseSize_(baseSize), sizeScale_(sizeScale) {}

  // False when the tag closes what is not open: it is then text.
  bool Applies(const Tag& tag) const {
    if (!tag.closing) return true;
    switch (tag.kind) {
      case TagKind::Bold: return bold_ > 0;
      case TagKind::Italic: return italic_ > 0;
      case TagKind::Color: return !colors_.empty();
      case TagKind::Size: return !sizes_.empty();
    }
    return false;
  }

  // Call only when Applies is true for the same tag: pop_back on an empty stack is undefined, and
  // a depth must not fall below zero.
  void Apply(const Tag& tag) {
    const int step = tag.closing ? -1 : 1;
    switch (tag.kind) {
      case TagKind::Bold: bold_ += step; break;
      case TagKind::Italic: italic_ += step; break;
      case TagKind::Color:
        if (tag.closing) {
          colors_.pop_back();
        } else {
          Color c = tag.color;
          // Only the base alpha is multiplied in, not that of an enclosing colour tag: #FF000080
          // over a base alpha of 0.5 gives about 0.25.
          c.a *= base_.a;
          colors_.push_back(c);
        }
        break;
      case TagKind::Size:
        if (tag.closing) sizes_.pop_back();
        else sizes_.push_back(tag.size * sizeScale_);
        break;
    }
  }

  void Add(std::string_view text) {
    if (text.empty()) return;
    RichTextRun style;
    style.color = colors_.empty() ? base_ : colors_.back();
    style.size = sizes_.empty() ? baseSize_ : sizes_.back();
    style.bold = bold_ > 0;
    style.italic = italic_ > 0;
    // Tags that change nothing leave no seam: "a<b></b>c" ends as the single run "ac".
    if (!runs_.empty()) {
      RichTextRun& last = runs_.back();
      if (last.color == style.color && last.size == style.size && last.bold == style.bold &&
          last.italic == style.italic) {
        last.text.append(text);
        return;
      }
    }
    style.text.assign(text);
    runs_.push_back(std::move(style));
  }

  std::vector<RichTextRun> Take() { return std::move(runs_); }

 private:
  Color base_;
  float baseSize_;
  float sizeScale_;
  // A stack per kind; bold and italic carry no value, so a depth is their stack.
  int bold_ = 0;
  int italic_ = 0;
  std::vector<Color> colors_;
  std::vector<float> sizes_;
  std::vector<RichTextRun> runs_;
};

}  // namespace

std::vector<RichTextRun> ParseRichText(std::string_view text, Color base, float baseSize, float sizeScale) {
  Reader reader(base, baseSize, sizeScale);
  std::size_t literalStart = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    // The '>' closing this tag, looked for only as far as a tag can reach and never past
    // another '<' or a line end, where the '<' can only be text.
    std::size_t close = std::string_view::npos;
    // The content may have kMaxTagLength characters, so the last place looked at for the '>' is i
    // + 25.
    const std::size_t limit = std::min(text.size(), i + 2 + kMaxTagLength);
    for (std::size_t j = i + 1; j < limit; ++j) {
      if (text[j] == '>') {
        close = j;
        break;
      }
      if (text[j] == '<' || text[j] == '\n') break;
    }
    const std::optional<Tag> tag =
        close != std::string_view::npos ? ParseTag(text.substr(i + 1, close - i - 1)) : std::nullopt;
    if (!tag || !reader.Applies(*tag)) {
      // Step over the '<' alone, as a real tag may follow inside the refused stretch: in "<x<b>"
      // the <b> still counts.
      ++i;
      continue;
    }
    reader.Add(text.substr(literalStart, i - literalStart));
    reader.Apply(*tag);
    // In "a<b>c" the '>' is at 3, so both move to 4 and the tag itself never reaches a run.
    i = literalStart = close + 1;
  }
  // After a tag at the very end literalStart equals the size, which substr allows; Add drops the
  // empty piece.
  reader.Add(text.substr(literalStart));
  return reader.Take();
}

}  // namespace engine
