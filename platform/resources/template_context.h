#pragma once
// What field codecs share while a template is read, instantiated or written: where in the file
// the reader is (for error messages), the references still to resolve, and the live objects of an
// instance by their place in the template.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace engine {

class Template;
class TemplateRegistry;

// A reference field as read: the id it names, and, once the whole file is read, the object and
// component of the template it points at.
struct StoredRef {
  std::string id;            // empty: none
  int object = -1;           // the template object it lands on
  int component = -1;        // the component of that object (0 is its transform); -1: the object
  std::type_index wanted = typeid(void);
  bool wantsObject = false;  // a reference to a game object rather than to a component
  std::string where;         // the field, for an error found while resolving
};

// The objects of one instance, by their index in the template.
struct InstanceMap {
  std::vector<GameObject*> objects;
  std::vector<std::vector<Component*>> components;  // per object; index 0 is the transform
};

class ReadContext {
 public:
  // Loads another template (for nested instances); gives nullptr with `error` set on failure.
  using Loader = std::function<std::shared_ptr<const Template>(std::string_view path, std::string& error)>;
  // Whether a template exists at the path (for template references, loaded on first use).
  using Checker = std::function<bool(std::string_view path, std::string& error)>;

  ReadContext(const TemplateRegistry& registry, std::string source, Loader loader, Checker checker)
      : registry_(registry), source_(std::move(source)), loader_(std::move(loader)), checker_(std::move(checker)) {}

  [[nodiscard]] const TemplateRegistry& registry() const { return registry_; }
  [[nodiscard]] const std::string& source() const { return source_; }

  // Records the first error, with the current place; always returns false.
  bool Fail(std::string_view what);
  [[nodiscard]] bool Failed() const { return !error_.empty(); }
  [[nodiscard]] const std::string& Error() const { return error_; }
  [[nodiscard]] std::string Where() const;

  // The place being read, innermost last: "object 'Level/Finish'", "component 'FinishLine'",
  // "field '_delay'", "[2]".
  class Scope {
   public:
    Scope(ReadContext& context, std::string part) : context_(context) { context_.places_.push_back(std::move(part)); }
    ~Scope() { context_.places_.pop_back(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    ReadContext& context_;
  };

  // A reference to resolve once every object of the file is known. The pointer must stay valid
  // until then.
  void AddReference(StoredRef* ref) {
    ref->where = Where();
    references_.push_back(ref);
  }
  [[nodiscard]] const std::vector<StoredRef*>& References() const { return references_; }

  [[nodiscard]] std::shared_ptr<const Template> LoadTemplate(std::string_view path);
  bool CheckTemplate(std::string_view path);

 private:
  const TemplateRegistry& registry_;
  std::string source_;
  Loader loader_;
  Checker checker_;
  std::vector<std::string> places_;
  std::string error_;
  std::vector<StoredRef*> references_;
};

// Writing a live tree back to a template: ids of the objects and components inside the tree.
class WriteContext {
 public:
  explicit WriteContext(const TemplateRegistry& registry) : registry_(registry) {}
  [[nodiscard]] const TemplateRegistry& registry() const { return registry_; }

  void Assign(const Object& object, std::string id) { ids_[&object] = std::move(id); }
  // The id of an object of the tree, or empty (with a warning kept) for one outside it.
  [[nodiscard]] std::string IdOf(const Object* object);
  [[nodiscard]] const std::vector<std::string>& Warnings() const { return warnings_; }
  void Warn(std::string text) { warnings_.push_back(std::move(text)); }

 private:
  const TemplateRegistry& registry_;
  std::unordered_map<const Object*, std::string> ids_;
  std::vector<std::string> warnings_;
};

}  // namespace engine
