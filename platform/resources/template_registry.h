#pragma once
// TemplateRegistry: the component types a template may name, with a factory and the editor
// fields of each, plus the names of enumerations. Modules and the game register their types at
// start-up (see each module's RegisterTemplateTypes); a type describes its own fields with
//   static void DescribeTemplate(engine::ComponentFields<Self>& fields) {
//     fields.Field("_movementSpeed", &Self::_movementSpeed);
//   }
// so private fields stay private.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/resources/field_codec.h"

namespace engine {

template <class C>
using ComponentFields = FieldBuilder<C, Component>;

struct ComponentType {
  std::string name;
  std::type_index type = typeid(void);
  // Adds one to an object; empty for abstract types and for transform types.
  std::function<Component&(GameObject&)> add;
  // For transform types: makes the transform an object is created with.
  std::function<std::unique_ptr<Transform>()> makeTransform;
  const ComponentType* base = nullptr;
  FieldList<Component> fields;

  // Whether this type is `other` or derives from it (as registered).
  [[nodiscard]] bool IsA(std::type_index other) const {
    for (const ComponentType* t = this; t != nullptr; t = t->base)
      if (t->type == other) return true;
    return false;
  }
};

class TemplateRegistry {
 public:
  TemplateRegistry();
  // The registry templates are read with unless told otherwise.
  static TemplateRegistry& Global();

  // A component type under its name. Base, if given, must be registered first (with its fields):
  // its fields come first and a reference to Base accepts this type. The fields the type
  // describes itself are added at once; the builder returned adds more (for types whose fields
  // sit behind setters).
  template <class C, class Base = void>
  ComponentFields<C> Component(std::string name) {
    static_assert(std::is_base_of_v<engine::Component, C> && !std::is_base_of_v<engine::Transform, C>);
    ComponentType& t = Add<C, Base>(std::move(name));
    if constexpr (!std::is_abstract_v<C> && std::is_default_constructible_v<C>)
      t.add = [](GameObject& g) -> engine::Component& { return g.AddComponent<C>(); };
    return ComponentFields<C>(t.fields);
  }
  // A type that is only referred to (an abstract base, an interface component).
  template <class C, class Base = void>
  ComponentFields<C> Abstract(std::string name) {
    return ComponentFields<C>(Add<C, Base>(std::move(name)).fields);
  }
  // A transform type an object may be made with ("RectTransform").
  template <class T, class Base = engine::Transform>
  ComponentFields<T> TransformType(std::string name) {
    static_assert(std::is_base_of_v<engine::Transform, T>);
    ComponentType& t = Add<T, Base>(std::move(name));
    t.makeTransform = [] { return std::make_unique<T>(); };
    return ComponentFields<T>(t.fields);
  }
  template <class E>
  void Enum(std::vector<std::pair<std::string, E>> names) {
    EnumNames<E>::Table() = std::move(names);
  }

  // How an object's "layer" given by name becomes a number (the physics module knows the
  // names); without it, layers are numbers only.
  void SetLayerNames(std::function<int(std::string_view)> nameToLayer) { layerByName_ = std::move(nameToLayer); }
  // The layer of that name, or -1.
  [[nodiscard]] int LayerByName(std::string_view name) const { return layerByName_ ? layerByName_(name) : -1; }

  [[nodiscard]] const ComponentType* Find(std::string_view name) const;
  [[nodiscard]] const ComponentType* Find(std::type_index type) const;
  // The registered type of a live component: its own, or the nearest registered one it is
  // known by (exact types only; nullptr when its type is not registered).
  [[nodiscard]] const ComponentType* TypeOf(const engine::Component& component) const;

 private:
  template <class C, class Base>
  ComponentType& Add(std::string name) {
    auto type = std::make_unique<ComponentType>();
    type->name = name;
    type->type = typeid(C);
    if constexpr (!std::is_void_v<Base>) {
      static_assert(std::is_base_of_v<Base, C>, "Base must be a base of the type");
      type->base = Find(typeid(Base));
      if (type->base != nullptr) type->fields.AddAll(type->base->fields);
    }
    if constexpr (requires(ComponentFields<C>& b) { C::DescribeTemplate(b); }) {
      ComponentFields<C> builder(type->fields);
      C::DescribeTemplate(builder);
    }
    ComponentType& ref = *type;
    byType_[typeid(C)] = type.get();
    byName_[std::move(name)] = std::move(type);
    return ref;
  }

  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> byName_;
  std::unordered_map<std::type_index, ComponentType*> byType_;
  std::function<int(std::string_view)> layerByName_;
};

}  // namespace engine
