/*
 * Turns template JSON into colours, template paths and materials, and writes materials back as
 * JSON. A reader first settles which JSON shape it was given, then hands nested values to simpler
 * codecs: a material passes its colours to the Color reader, and a colour list goes through
 * ReadNumbers to the float codec. A false result is passed straight up, so reading stops at the
 * first error.
 */
#include "platform/resources/field_codec.h"

#include <cctype>

namespace engine {
namespace detail {

std::string JsonKind(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    // Covers the remaining nlohmann kinds, binary and discarded values.
    default: return "something else";
  }
}

// `out` must have room for `count` floats. The length has to match exactly, and the elements are
// written as they are read, so a failure at [2] leaves the first two already overwritten.
bool ReadNumbers(const Json& j, float* out, std::size_t count, ReadContext& ctx, const char* what) {
  if (!j.is_array() || j.size() != count)
    return ctx.Fail(std::string("expected ") + what + ", found " + (j.is_array() ? "a list of " + std::to_string(j.size()) : JsonKind(j)));
  for (std::size_t i = 0; i < count; ++i) {
    ReadContext::Scope element(ctx, "[" + std::to_string(i) + "]");
    if (!FieldCodec<float>::Read(j[i], out[i], ctx)) return false;
  }
  return true;
}

}  // namespace detail

namespace {

// Returns 0 to 15, or -1 for a character that is no hex digit; the caller tests for the negative
// value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool FieldCodec<Color>::Read(const Json& j, Stored& out, ReadContext& ctx) {
  if (j.is_string()) {
    const std::string text = j.get<std::string>();
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
      return ctx.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + text + "\"");
    // Alpha starts at 1, so the six-digit form gives an opaque colour.
    float channels[4] = {0, 0, 0, 1};
    // `i` stands just before each digit pair, so i / 2 is the channel. In "#FF8000", i = 2 reads
    // "80": 8 * 16 + 0 = 128, and 128 / 255 gives green about 0.502.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
      const int hi = HexDigit(text[i + 1]), lo = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) return ctx.Fail("\"" + text + "\" is not a hex colour");
      channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {channels[0], channels[1], channels[2], channels[3]};
    return true;
  }
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    float channels[4] = {0, 0, 0, 1};
    // The size is already known to be 3 or 4, so only an element can fail here; with three numbers
    // alpha keeps its 1.
    if (!detail::ReadNumbers(j, channels, j.size(), ctx, "a colour [r, g, b] or [r, g, b, a]")) return false;
    out = {channels[0], channels[1], channels[2], channels[3]};
    return true;
  }
  return ctx.Fail("expected a colour [r, g, b, a] or \"#RRGGBBAA\", found " + detail::JsonKind(j));
}

bool FieldCodec<TemplateRef>::Read(const Json& j, Stored& out, ReadContext& ctx) {
  // Cleared first, so null reads as an empty path.
  out.clear();
  if (j.is_null()) return true;
  const Json* path = &j;
  if (j.is_object()) {
    // The key must be known to exist before the lookup below, because a const nlohmann object
    // can't be indexed by a missing key.
    if (!j.contains("template") || j.size() != 1)
      return ctx.Fail("expected a template reference {\"template\": \"<path>\"}");
    path = &j["template"];
  }
  if (!path->is_string()) return ctx.Fail("expected the path of a template, found " + detail::JsonKind(*path));
  out = path->get<std::string>();
  return ctx.CheckTemplate(out);
}

bool FieldCodec<std::shared_ptr<Material>>::Read(const Json& j, Stored& out, ReadContext& ctx) {
  out.reset();
  if (j.is_null()) return true;
  if (!j.is_object()) return ctx.Fail("expected a material {\"name\", \"color\", \"colors\", \"floats\"}, found " + detail::JsonKind(j));
  // Filled in a local and handed over only at the end, so a failure at any member leaves `out`
  // null rather than half a material.
  auto material = std::make_shared<Material>();
  // nlohmann::json keeps object keys sorted, so "color" is applied before "colors" whatever their
  // order in the file.
  for (auto it = j.begin(); it != j.end(); ++it) {
    ReadContext::Scope member(ctx, it.key());
    if (it.key() == "name") {
      std::string name;
      if (!FieldCodec<std::string>::Read(it.value(), name, ctx)) return false;
      material->SetName(std::move(name));
    } else if (it.key() == "color") {
      Color c;
      if (!FieldCodec<Color>::Read(it.value(), c, ctx)) return false;
      material->SetColor(c);
    } else if (it.key() == "colors" || it.key() == "floats") {
      if (!it.value().is_object()) return ctx.Fail("expected an object of properties");
      for (auto p = it.value().begin(); p != it.value().end(); ++p) {
        ReadContext::Scope property(ctx, "'" + p.key() + "'");
        if (it.key() == "colors") {
          Color c;
          if (!FieldCodec<Color>::Read(p.value(), c, ctx)) return false;
          material->SetColor(p.key(), c);
        } else {
          float f = 0;
          if (!FieldCodec<float>::Read(p.value(), f, ctx)) return false;
          material->SetFloat(p.key(), f);
        }
      }
    } else {
      return ctx.Fail("a material has no member of that name");
    }
  }
  out = std::move(material);
  return true;
}

Json FieldCodec<std::shared_ptr<Material>>::Write(const std::shared_ptr<Material>& v, WriteContext& ctx) {
  if (v == nullptr) return nullptr;
  Json out = Json::object();
  out["name"] = v->name();
  out["color"] = FieldCodec<Color>::Write(v->color(), ctx);
  return out;
}

}  // namespace engine
