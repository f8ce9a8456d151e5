/*
 * Builds error messages that carry their place in the file, passes requests for other templates to
 * the callbacks supplied by the caller, and looks up ids while a tree is written.
 */
#include "platform/resources/template_context.h"

namespace engine {

// Later errors are dropped, so a caller further out may call Fail again without hiding the
// original cause.
bool ReadContext::Fail(std::string_view what) {
  if (error_.empty()) {
    const std::string where = Where();
    error_ = source_ + ": " + (where.empty() ? "" : where + ": ") + std::string(what);
  }
  return false;
}

// Joins the open places with commas, except that an index follows its field directly: "object
// 'Level'", "field '_delay'" and "[2]" give "object 'Level', field '_delay'[2]". Parts must not be
// empty, because front() is read.
std::string ReadContext::Where() const {
  std::string where;
  for (const std::string& part : places_) {
    if (!where.empty() && part.front() != '[') where += ", ";
    where += part;
  }
  return where;
}

std::shared_ptr<const Template> ReadContext::LoadTemplate(std::string_view path) {
  if (!loader_) {
    Fail("templates inside templates can't be read here");
    return nullptr;
  }
  std::string error;
  auto loaded = loader_(path, error);
  if (loaded == nullptr) Fail(error);
  return loaded;
}

bool ReadContext::CheckTemplate(std::string_view path) {
  // Without a checker, any path is accepted.
  if (!checker_) return true;
  std::string error;
  if (checker_(path, error)) return true;
  return Fail(error);
}

std::string WriteContext::IdOf(const Object* object) {
  const auto it = ids_.find(object);
  if (it != ids_.end()) return it->second;
  warnings_.push_back("a reference to an object outside the written tree was left empty");
  return {};
}

}  // namespace engine
