#pragma once
// Layers: 32 numbered layers (0 to 31) an object sits on, with names for some of them, and masks
// (one bit per layer) that raycasts filter with. The names are one table for the process:
//   0  "Default"    where every object starts
//   8  "Character"  the runners' colliders (the game tests for it by name)
// Other layers get names through SetLayerName (at start-up, before templates are read).
// Unknown names are a warning and give -1 (NameToLayer) or no bit (GetMask).
//
// In templates a mask is a number or a list of layer names: "mask": ["Default", "Character"].

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/resources/field_codec.h"

namespace engine {

struct LayerMask {
  static constexpr int kLayerCount = 32;
  static constexpr int kDefaultLayer = 0;
  static constexpr int kCharacterLayer = 8;
  static constexpr int kEverything = -1;  // all bits

  int value = 0;

  constexpr LayerMask() = default;
  constexpr LayerMask(int mask) : value(mask) {}  // NOLINT(google-explicit-constructor)
  constexpr operator int() const { return value; }  // NOLINT(google-explicit-constructor)
  [[nodiscard]] constexpr bool Contains(int layer) const {
    return layer >= 0 && layer < kLayerCount && ((static_cast<unsigned>(value) >> layer) & 1u) != 0;
  }

  // The layer's number, or -1 (with a warning) for a name no layer has.
  [[nodiscard]] static int NameToLayer(std::string_view name);
  // The layer's name; "" for a layer without one, and for a number outside 0..31 (with a warning).
  [[nodiscard]] static std::string LayerToName(int layer);
  // A mask with the bits of the named layers; unknown names add nothing (with a warning each).
  [[nodiscard]] static int GetMask(std::initializer_list<std::string_view> names);
  template <class... Names>
  [[nodiscard]] static int GetMask(const Names&... names) {
    return GetMask({std::string_view(names)...});
  }
  // Names a layer ("" removes the name). "Default" and "Character" keep their numbers; a name
  // already used by another layer is refused. False (with a warning) when refused.
  static bool SetLayerName(int layer, std::string_view name);
};

// A mask field in a template: a number or a list of layer names.
template <>
struct FieldCodec<LayerMask> {
  using Stored = int;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx);
  static LayerMask Make(const Stored& s, const InstanceMap&) { return LayerMask(s); }
  static Json Write(LayerMask v, WriteContext&) { return v.value; }
};

}  // namespace engine
