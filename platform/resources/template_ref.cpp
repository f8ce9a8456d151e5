/*
 * Loads the named template through Resources on first use and keeps it.
 */
#include "platform/resources/template_ref.h"

#include "platform/resources/resources.h"

namespace engine {

std::shared_ptr<const Template> TemplateRef::Get() const {
  // A failed load leaves loaded_ null, so the next call tries again.
  if (loaded_ == nullptr && !path_.empty()) loaded_ = Resources::Load(path_);
  return loaded_;
}

}  // namespace engine
