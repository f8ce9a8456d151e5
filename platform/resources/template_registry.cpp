/*
 * Seeds a registry with Transform and answers lookups by name or by C++ type. The name map owns
 * the entries; the type map holds plain pointers to them.
 */
#include "platform/resources/template_registry.h"

namespace engine {

// Done in the constructor so that TransformType, whose Base defaults to Transform, finds an entry
// whose fields it can copy.
TemplateRegistry::TemplateRegistry() {
  // Every object has a transform; its fields are the local ones, as an editor shows them.
  ComponentType& transform = Add<Transform, void>("Transform");
  transform.makeTransform = [] { return std::make_unique<Transform>(); };
  ComponentFields<Transform> fields(transform.fields);
  fields.Property("position", &Transform::localPosition, &Transform::SetLocalPosition)
      .Property("rotation", &Transform::localRotation, &Transform::SetLocalRotation)
      .Property("scale", &Transform::localScale, &Transform::SetLocalScale);
}

TemplateRegistry& TemplateRegistry::Global() {
  static TemplateRegistry registry;
  return registry;
}

const ComponentType* TemplateRegistry::Find(std::string_view name) const {
  const auto it = byName_.find(name);
  return it != byName_.end() ? it->second.get() : nullptr;
}

const ComponentType* TemplateRegistry::Find(std::type_index type) const {
  const auto it = byType_.find(type);
  return it != byType_.end() ? it->second : nullptr;
}

const ComponentType* TemplateRegistry::TypeOf(const engine::Component& component) const {
  // Base links aren't walked: an unregistered subclass of a registered type gives nullptr.
  return Find(std::type_index(typeid(component)));
}

}  // namespace engine
