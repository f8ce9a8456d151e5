#pragma once
// Field codecs: how a value of an editor field is read from a template, made anew for each
// instance, and written back. One FieldCodec<V> per supported type:
//   using Stored = ...;                                   what reading keeps
//   static bool Read(const json&, Stored&, ReadContext&); false after ctx.Fail(...)
//   static V Make(const Stored&, const InstanceMap&);      the value for one instance
//   static json Write(const V&, WriteContext&);            the value as a template writes it
// Supported: bool, integers, floats, strings, Vector2/3/4, Quaternion (Euler angles), Color,
// registered enumerations, std::vector of any of these, Ref<T> to objects and components of the
// same template, TemplateRef, shared materials, and plain structs that describe their fields.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/material.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/resources/template_context.h"
#include "platform/resources/template_ref.h"

namespace engine {

using Json = nlohmann::json;

template <class V, class Enable = void>
struct FieldCodec;  // not defined: the type has no template form

namespace detail {
std::string JsonKind(const Json& j);  // "a string", "a number", ... for messages
bool ReadNumbers(const Json& j, float* out, std::size_t count, ReadContext& ctx, const char* what);
}  // namespace detail

template <>
struct FieldCodec<bool> {
  using Stored = bool;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx) {
    if (!j.is_boolean()) return ctx.Fail("expected true or false, found " + detail::JsonKind(j));
    out = j.get<bool>();
    return true;
  }
  static bool Make(const Stored& s, const InstanceMap&) { return s; }
  static Json Write(bool v, WriteContext&) { return v; }
};

template <class I>
struct FieldCodec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
  using Stored = I;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx) {
    if (j.is_number_integer()) {
      if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return ctx.Fail("the number is out of range");
        out = static_cast<I>(v);
        return true;
      }
      const auto v = j.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<I>) {
        if (v < 0) return ctx.Fail("expected a number of zero or more");
        if (static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
          return ctx.Fail("the number is out of range");
      } else {
        if (v < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
            v > static_cast<std::int64_t>(std::numeric_limits<I>::max()))
          return ctx.Fail("the number is out of range");
      }
      out = static_cast<I>(v);
      return true;
    }
    if (j.is_number_float()) return ctx.Fail("expected a whole number, found " + j.dump());
    return ctx.Fail("expected a whole number, found " + detail::JsonKind(j));
  }
  static I Make(const Stored& s, const InstanceMap&) { return s; }
  static Json Write(I v, WriteContext&) { return v; }
};

template <class F>
struct FieldCodec<F, std::enable_if_t<std::is_floating_point_v<F>>> {
  using Stored = F;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx) {
    if (!j.is_number()) return ctx.Fail("expected a number, found " + detail::JsonKind(j));
    const double v = j.get<double>();
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<F>::max()))
      return ctx.Fail("the number is out of range");
    out = static_cast<F>(v);
    return true;
  }
  static F Make(const Stored& s, const InstanceMap&) { return s; }
  static Json Write(F v, WriteContext&) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
};

template <>
struct FieldCodec<std::string> {
  using Stored = std::string;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx) {
    if (!j.is_string()) return ctx.Fail("expected a string, found " + detail::JsonKind(j));
    out = j.get<std::string>();
    return true;
  }
  static std::string Make(const Stored& s, const InstanceMap&) { return s; }
  static Json Write(const std::string& v, WriteContext&) { return v; }
};

template <>
struct FieldCodec<Vector2> {
  using Stored = Vector2;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx) {
    return detail::ReadNumbers(j, &out.x, 2, ctx, "[x, y]");
  }
  static Vector2 Make(const Stored& s, const InstanceMap&) { return s; }
  static Json Write(Vector2 v, WriteContext&) { return Json::array({v.x, v.y}); }
};

template <>
struct FieldCodec<Vector3> {
  using Stored = Vector3;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx) {
    return detail::ReadNumbers(j, &out.x, 3, ctx, "[x, y, z]");
  }
  static Vector3 Make(const Stored& s, const InstanceMap&) { return s; }
  static Json Write(Vector3 v, WriteContext&) { return Json::array({v.x, v.y, v.z}); }
};

template <>
struct FieldCodec<Vector4> {
  using Stored = Vector4;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx) {
    return detail::ReadNumbers(j, &out.x, 4, ctx, "[x, y, z, w]");
  }
  static Vector4 Make(const Stored& s, const InstanceMap&) { return s; }
  static Json Write(Vector4 v, WriteContext&) { return Json::array({v.x, v.y, v.z, v.w}); }
};

// Rotations are written as Euler angles in degrees, as an editor shows them.
template <>
struct FieldCodec<Quaternion> {
  using Stored = Quaternion;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx) {
    Vector3 euler;
    if (!detail::ReadNumbers(j, &euler.x, 3, ctx, "Euler angles [x, y, z]")) return false;
    out = Quaternion::Euler(euler);
    return true;
  }
  static Quaternion Make(const Stored& s, const InstanceMap&) { return s; }
  static Json Write(Quaternion q, WriteContext& ctx) { return FieldCodec<Vector3>::Write(q.eulerAngles(), ctx); }
};

// [r, g, b], [r, g, b, a] with components from 0 to 1, or "#RRGGBB" / "#RRGGBBAA".
template <>
struct FieldCodec<Color> {
  using Stored = Color;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx);
  static Color Make(const Stored& s, const InstanceMap&) { return s; }
  static Json Write(Color c, WriteContext&) { return Json::array({c.r, c.g, c.b, c.a}); }
};

// Names of an enumeration's values, registered with TemplateRegistry::Enum. A field takes the
// name or the number.
template <class E>
struct EnumNames {
  static std::vector<std::pair<std::string, E>>& Table() {
    static std::vector<std::pair<std::string, E>> table;
    return table;
  }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  using Stored = E;
  using Underlying = std::underlying_type_t<E>;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx) {
    const auto& table = EnumNames<E>::Table();
    if (j.is_string()) {
      for (const auto& [name, value] : table)
        if (name == j.get<std::string>()) {
          out = value;
          return true;
        }
      std::string known;
      for (const auto& [name, value] : table) known += (known.empty() ? "" : ", ") + name;
      return ctx.Fail("'" + j.get<std::string>() + "' is not one of " + (known.empty() ? "the known names" : known));
    }
    Underlying number{};
    if (!FieldCodec<Underlying>::Read(j, number, ctx)) return false;
    if (!table.empty()) {
      bool known = false;
      for (const auto& entry : table) known |= static_cast<Underlying>(entry.second) == number;
      if (!known) return ctx.Fail("the number " + std::to_string(number) + " names no value");
    }
    out = static_cast<E>(number);
    return true;
  }
  static E Make(const Stored& s, const InstanceMap&) { return s; }
  static Json Write(E v, WriteContext&) {
    for (const auto& [name, value] : EnumNames<E>::Table())
      if (value == v) return name;
    return static_cast<Underlying>(v);
  }
};

template <class V>
struct FieldCodec<std::vector<V>> {
  using Stored = std::vector<typename FieldCodec<V>::Stored>;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx) {
    if (!j.is_array()) return ctx.Fail("expected a list, found " + detail::JsonKind(j));
    out.clear();
    out.reserve(j.size());  // elements must not move: references point into them
    for (std::size_t i = 0; i < j.size(); ++i) {
      ReadContext::Scope element(ctx, "[" + std::to_string(i) + "]");
      out.emplace_back();
      if (!FieldCodec<V>::Read(j[i], out.back(), ctx)) return false;
    }
    return true;
  }
  static std::vector<V> Make(const Stored& s, const InstanceMap& map) {
    std::vector<V> out;
    out.reserve(s.size());
    for (const auto& e : s) out.push_back(FieldCodec<V>::Make(e, map));
    return out;
  }
  static Json Write(const std::vector<V>& v, WriteContext& ctx) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(FieldCodec<V>::Write(e, ctx));
    return out;
  }
};

// {"ref": "<id>"} names an object or a component of the same template by its id; null is none.
// A component field that names an object takes that object's first component of the field's
// type.
template <class T>
struct FieldCodec<Ref<T>> {
  using Stored = StoredRef;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx) {
    out.wanted = typeid(T);
    out.wantsObject = std::is_same_v<T, GameObject>;
    if (j.is_null()) return true;
    if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string() || j.size() != 1)
      return ctx.Fail("expected a reference {\"ref\": \"<id>\"} or null, found " + detail::JsonKind(j));
    out.id = j["ref"].get<std::string>();
    if (out.id.empty()) return ctx.Fail("the reference names no id");
    ctx.AddReference(&out);
    return true;
  }
  static Ref<T> Make(const Stored& s, const InstanceMap& map) {
    if (s.object < 0) return {};
    GameObject* object = map.objects[static_cast<std::size_t>(s.object)];
    if constexpr (std::is_same_v<T, GameObject>) {
      return object;
    } else {
      if (s.component < 0) return object->GetComponent<T>();
      return dynamic_cast<T*>(map.components[static_cast<std::size_t>(s.object)][static_cast<std::size_t>(s.component)]);
    }
  }
  static Json Write(const Ref<T>& v, WriteContext& ctx) {
    const T* target = v.Get();
    if (target == nullptr) return nullptr;
    const std::string id = ctx.IdOf(target);
    if (id.empty()) return nullptr;
    return Json{{"ref", id}};
  }
};

// "Prefabs/Coin", {"template": "Prefabs/Coin"} or null.
template <>
struct FieldCodec<TemplateRef> {
  using Stored = std::string;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx);
  static TemplateRef Make(const Stored& s, const InstanceMap&) { return TemplateRef(s); }
  static Json Write(const TemplateRef& v, WriteContext&) { return v ? Json{{"template", v.path()}} : Json(nullptr); }
};

// A material written out in full: {"name": "Sky", "color": [...], "colors": {...}, "floats": {...}}.
// Every instance of a template shares the template's material, as a material asset is shared.
template <>
struct FieldCodec<std::shared_ptr<Material>> {
  using Stored = std::shared_ptr<Material>;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx);
  static std::shared_ptr<Material> Make(const Stored& s, const InstanceMap&) { return s; }
  static Json Write(const std::shared_ptr<Material>& v, WriteContext& ctx);
};

// ---- described fields -------------------------------------------------------------------

// One field's value as read, ready to be applied to each new instance.
template <class O>
struct StoredValue {
  virtual ~StoredValue() = default;
  virtual void Apply(O& owner, const InstanceMap& map) const = 0;
};

template <class O>
using StoredValues = std::vector<std::unique_ptr<StoredValue<O>>>;

template <class O>
struct FieldDescriptor {
  std::string name;
  std::function<std::unique_ptr<StoredValue<O>>(const Json&, ReadContext&)> read;  // nullptr: failed
  std::function<Json(const O&, WriteContext&)> write;
};

// The fields of a type: members or getter/setter pairs, for the concrete type C whose instances
// are passed around as O (a component as Component, a struct as itself).
template <class O>
class FieldList {
 public:
  template <class C, class V, class Owner>
  void AddMember(std::string name, V Owner::*member) {
    static_assert(std::is_base_of_v<Owner, C>, "the member must belong to the type or one of its bases");
    struct Stored final : StoredValue<O> {
      V Owner::*member;
      typename FieldCodec<V>::Stored value{};
      void Apply(O& o, const InstanceMap& map) const override {
        static_cast<C&>(o).*member = FieldCodec<V>::Make(value, map);
      }
    };
    FieldDescriptor<O> d;
    d.name = std::move(name);
    d.read = [member](const Json& j, ReadContext& ctx) -> std::unique_ptr<StoredValue<O>> {
      auto stored = std::make_unique<Stored>();
      stored->member = member;
      if (!FieldCodec<V>::Read(j, stored->value, ctx)) return nullptr;
      return stored;
    };
    d.write = [member](const O& o, WriteContext& ctx) {
      return FieldCodec<V>::Write(static_cast<const C&>(o).*member, ctx);
    };
    Add(std::move(d));
  }

  template <class C, class V, class Getter, class Setter>
  void AddProperty(std::string name, Getter get, Setter set) {
    struct Stored final : StoredValue<O> {
      Setter set;
      typename FieldCodec<V>::Stored value{};
      explicit Stored(Setter s) : set(s) {}
      void Apply(O& o, const InstanceMap& map) const override {
        (static_cast<C&>(o).*set)(FieldCodec<V>::Make(value, map));
      }
    };
    FieldDescriptor<O> d;
    d.name = std::move(name);
    d.read = [set](const Json& j, ReadContext& ctx) -> std::unique_ptr<StoredValue<O>> {
      auto stored = std::make_unique<Stored>(set);
      if (!FieldCodec<V>::Read(j, stored->value, ctx)) return nullptr;
      return stored;
    };
    d.write = [get](const O& o, WriteContext& ctx) { return FieldCodec<V>::Write((static_cast<const C&>(o).*get)(), ctx); };
    Add(std::move(d));
  }

  // Fields of a base type, read and written before this type's own.
  void AddAll(const FieldList& base) {
    for (const auto& d : base.fields_) Add(d);
  }

  [[nodiscard]] const FieldDescriptor<O>* Find(std::string_view name) const {
    for (const auto& d : fields_)
      if (d.name == name) return &d;
    return nullptr;
  }
  [[nodiscard]] const std::vector<FieldDescriptor<O>>& All() const { return fields_; }

  // Reads every member of a JSON object but the reserved ones; an unknown member is an error.
  // The values come out in the order the fields were described, whatever the order in the file,
  // so that a type can rely on one field being set before another.
  bool Read(const Json& object, ReadContext& ctx, StoredValues<O>& out,
            std::initializer_list<std::string_view> reserved = {}) const {
    std::vector<std::pair<std::size_t, std::unique_ptr<StoredValue<O>>>> read;
    for (auto it = object.begin(); it != object.end(); ++it) {
      bool skip = false;
      for (std::string_view r : reserved) skip |= it.key() == r;
      if (skip) continue;
      ReadContext::Scope field(ctx, "field '" + it.key() + "'");
      const FieldDescriptor<O>* d = Find(it.key());
      if (d == nullptr) return ctx.Fail("there is no such field");
      auto stored = d->read(it.value(), ctx);
      if (stored == nullptr) return false;
      read.emplace_back(static_cast<std::size_t>(d - fields_.data()), std::move(stored));
    }
    std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [index, stored] : read) out.push_back(std::move(stored));
    return true;
  }

  void Write(const O& owner, WriteContext& ctx, Json& object) const {
    for (const auto& d : fields_) object[d.name] = d.write(owner, ctx);
  }

 private:
  void Add(FieldDescriptor<O> d) {
    for (auto& existing : fields_)
      if (existing.name == d.name) {
        existing = std::move(d);  // a subtype's field of the same name replaces the base's
        return;
      }
    fields_.push_back(std::move(d));
  }

  std::vector<FieldDescriptor<O>> fields_;
};

// Builds the field list of a type; what DescribeTemplate functions receive.
template <class C, class O = C>
class FieldBuilder {
 public:
  explicit FieldBuilder(FieldList<O>& list) : list_(list) {}

  template <class V, class Owner>
  FieldBuilder& Field(std::string name, V Owner::*member) {
    list_.template AddMember<C, V, Owner>(std::move(name), member);
    return *this;
  }
  // A getter/setter pair: the setter may take V by value or by reference.
  template <class V, class Owner, class SetOwner, class Arg>
  FieldBuilder& Property(std::string name, V (Owner::*get)() const, void (SetOwner::*set)(Arg)) {
    list_.template AddProperty<C, std::decay_t<V>>(std::move(name), get, set);
    return *this;
  }

 private:
  FieldList<O>& list_;
};

// Plain structs used as field values describe themselves:
//   static void DescribeTemplate(engine::FieldBuilder<Self>& fields) { fields.Field("x", &Self::x); }
template <class S>
concept DescribedStruct = std::is_default_constructible_v<S> && !std::is_base_of_v<Object, S> &&
                          requires(FieldBuilder<S>& b) { S::DescribeTemplate(b); };

template <DescribedStruct S>
const FieldList<S>& StructFields() {
  static const FieldList<S> fields = [] {
    FieldList<S> list;
    FieldBuilder<S> builder(list);
    S::DescribeTemplate(builder);
    return list;
  }();
  return fields;
}

template <DescribedStruct S>
struct FieldCodec<S> {
  using Stored = StoredValues<S>;
  static bool Read(const Json& j, Stored& out, ReadContext& ctx) {
    if (!j.is_object()) return ctx.Fail("expected an object of fields, found " + detail::JsonKind(j));
    return StructFields<S>().Read(j, ctx, out);
  }
  static S Make(const Stored& s, const InstanceMap& map) {
    S value{};
    for (const auto& field : s) field->Apply(value, map);
    return value;
  }
  static Json Write(const S& v, WriteContext& ctx) {
    Json out = Json::object();
    StructFields<S>().Write(v, ctx, out);
    return out;
  }
};

}  // namespace engine
