/*
 * Keeps one process-wide table of layer names and turns names into layer numbers and bit masks.
 * Lookups by name go through a single search, which the public calls wrap with log warnings and
 * the JSON reader with read errors. Renaming writes to the same table, so later lookups and reads
 * see the new names, while masks already built keep their bits.
 */
#include "platform/physics/layer_mask.h"

#include <array>

#include "platform/core/log.h"

namespace engine {
namespace {

std::array<std::string, LayerMask::kLayerCount>& Names() {
  static std::array<std::string, LayerMask::kLayerCount> names = [] {
    std::array<std::string, LayerMask::kLayerCount> n;
    n[LayerMask::kDefaultLayer] = "Default";
    n[LayerMask::kCharacterLayer] = "Character";
    return n;
  }();
  return names;
}

int Find(std::string_view name) {
  // Unnamed layers hold empty strings, so an empty name would otherwise match the first of them.
  if (name.empty()) return -1;
  const auto& names = Names();
  for (int i = 0; i < LayerMask::kLayerCount; ++i)
    if (names[static_cast<std::size_t>(i)] == name) return i;
  return -1;
}

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  const int layer = Find(name);
  if (layer < 0) Log::Warning("LayerMask: there is no layer named '" + std::string(name) + "'");
  return layer;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= kLayerCount) {
    Log::Warning("LayerMask: layer " + std::to_string(layer) + " is not between 0 and 31");
    return {};
  }
  return Names()[static_cast<std::size_t>(layer)];
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  unsigned mask = 0;
  for (std::string_view name : names) {
    const int layer = NameToLayer(name);
    // Unknown names are warned about and skipped. Layers 3 and 5 give 8 | 32 = 40; the unsigned 1u
    // keeps the shift to bit 31 well defined.
    if (layer >= 0) mask |= 1u << layer;
  }
  return static_cast<int>(mask);
}

bool LayerMask::SetLayerName(int layer, std::string_view name) {
  if (layer < 0 || layer >= kLayerCount) {
    Log::Warning("LayerMask: layer " + std::to_string(layer) + " is not between 0 and 31; it can't be named");
    return false;
  }
  if (layer == kDefaultLayer || layer == kCharacterLayer) {
    Log::Warning("LayerMask: layer " + std::to_string(layer) + " is '" + Names()[static_cast<std::size_t>(layer)] +
                 "' and keeps its name");
    return false;
  }
  // Giving a layer its own name again passes. An empty name is never found, so it passes too and
  // clears the layer's name.
  const int existing = Find(name);
  if (existing >= 0 && existing != layer) {
    Log::Warning("LayerMask: the name '" + std::string(name) + "' already belongs to layer " + std::to_string(existing));
    return false;
  }
  Names()[static_cast<std::size_t>(layer)] = std::string(name);
  return true;
}

bool FieldCodec<LayerMask>::Read(const Json& j, Stored& out, ReadContext& ctx) {
  if (j.is_number_integer()) {
    const auto v = j.get<std::int64_t>();
    // Both signed and unsigned spellings of a 32-bit mask are accepted: -1 and 4294967295 each end
    // up as -1, all bits set.
    if (v < static_cast<std::int64_t>(INT32_MIN) || v > static_cast<std::int64_t>(UINT32_MAX))
      return ctx.Fail("the mask is out of range");
    out = static_cast<int>(static_cast<std::uint32_t>(v));
    return true;
  }
  if (!j.is_array()) return ctx.Fail("expected a mask number or a list of layer names, found " + detail::JsonKind(j));
  unsigned mask = 0;
  for (std::size_t i = 0; i < j.size(); ++i) {
    ReadContext::Scope element(ctx, "[" + std::to_string(i) + "]");
    if (!j[i].is_string()) return ctx.Fail("expected a layer name, found " + detail::JsonKind(j[i]));
    // Find rather than NameToLayer, so an unknown name is reported through ctx without a log
    // warning as well.
    const int layer = Find(j[i].get<std::string>());
    if (layer < 0) return ctx.Fail("there is no layer named '" + j[i].get<std::string>() + "'");
    mask |= 1u << layer;
  }
  // Written only after every element has resolved, so a failed list leaves out untouched; an empty
  // list gives 0.
  out = static_cast<int>(mask);
  return true;
}

}  // namespace engine
