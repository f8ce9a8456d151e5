#pragma once
// Template: an object tree read from a JSON file (a level, a prefab, a scene), checked in full
// when it is read, and instantiated any number of times. Every instance is a fresh copy whose
// references point into that same copy. Awake runs for the whole new tree only once all of it is
// built and every field is set.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/type_name.h"
#include "platform/core/world.h"
#include "platform/resources/field_codec.h"
#include "platform/resources/template_registry.h"

namespace engine {

// The deepest nesting of objects and arrays a template file may have (the shipped ones reach 18).
inline constexpr int kMaxTemplateJsonDepth = 256;

class Template {
 public:
  struct ComponentPrototype {
    const ComponentType* type = nullptr;
    std::string id;
    bool enabled = true;
    StoredValues<engine::Component> fields;
  };
  struct ObjectPrototype {
    std::string id;
    std::string name = "GameObject";
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    int parent = -1;               // index of the parent object in this template; -1 for a root
    const ComponentType* transformType = nullptr;
    bool transformGiven = false;   // whether the file set any transform field
    StoredValues<engine::Component> transformFields;
    std::vector<ComponentPrototype> components;  // not counting the transform
    std::shared_ptr<const Template> nested;      // an instance of another template stands here
    bool nameGiven = false, tagGiven = false, layerGiven = false, activeGiven = false;
  };

  // Reads a template from JSON text. `name` is how it is known ("Levels/Level_A"), `source` where
  // it came from (for messages). On failure gives nullptr and sets `error`, which names the
  // source, the object, the component and the field.
  static std::shared_ptr<const Template> Parse(std::string_view text, std::string name, std::string source,
                                               std::string& error, const TemplateRegistry& registry,
                                               const ReadContext::Loader& loader = {},
                                               const ReadContext::Checker& checker = {});

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] const std::vector<ObjectPrototype>& objects() const { return objects_; }
  [[nodiscard]] std::size_t RootCount() const { return roots_.size(); }

 private:
  friend class TemplateReader;
  friend std::vector<GameObject*> InstantiateAll(const Template&, Transform*, World*);
  std::string name_;
  std::vector<ObjectPrototype> objects_;  // parents before children
  std::vector<int> roots_;
};

// Instantiates every root of the template (a scene file may have several) under `parent` (or at
// the top of the world). Returns the new roots; empty, with an error entry, when there is no world.
std::vector<GameObject*> InstantiateAll(const Template& source, Transform* parent = nullptr, World* world = nullptr);

// The first root of a new instance; nullptr (error entry) when there is none.
GameObject* Instantiate(const Template& source, Transform* parent = nullptr, World* world = nullptr);

void LogMissingRootComponent(const std::string& templateName, const std::string& typeName);

// The component T of the first root of a new instance. When the root has none, the instance is
// destroyed again and nullptr is returned with an error entry.
template <class T>
T* Instantiate(const Template& source, Transform* parent = nullptr, World* world = nullptr) {
  GameObject* root = Instantiate(source, parent, world);
  if (root == nullptr) return nullptr;
  if (T* component = root->GetComponent<T>()) return component;
  LogMissingRootComponent(source.name(), TypeName<T>());
  root->world().DestroyImmediate(root);
  return nullptr;
}
// Writes a live tree as template JSON (the root object and everything under it). Components of
// types that are not registered are left out with a warning in `warnings`.
Json WriteTemplate(const GameObject& root, const TemplateRegistry& registry, std::vector<std::string>* warnings = nullptr);

}  // namespace engine
