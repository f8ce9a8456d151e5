#pragma once
// TemplateRef: an editor field that names another template ("Prefabs/Coin"). The template is
// checked to exist when the referring template is read and is loaded on first use, so templates
// may refer to each other, or to themselves, freely.

#include <memory>
#include <string>

namespace engine {

class Template;

class TemplateRef {
 public:
  TemplateRef() = default;
  explicit TemplateRef(std::string path) : path_(std::move(path)) {}

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] explicit operator bool() const { return !path_.empty(); }
  // The template, loaded through Resources on first use; nullptr (with an error entry) when it
  // can't be loaded.
  [[nodiscard]] std::shared_ptr<const Template> Get() const;

  friend bool operator==(const TemplateRef& a, const TemplateRef& b) { return a.path_ == b.path_; }

 private:
  std::string path_;
  mutable std::shared_ptr<const Template> loaded_;
};

}  // namespace engine
