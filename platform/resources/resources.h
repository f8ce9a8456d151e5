#pragma once
// Resources: templates by path under the data folder. "Levels/Level_A" is the file
// <root>/Levels/Level_A.json. Paths are plain relative names (letters, digits, '_', '-', '.', ' '
// and '/' between parts); anything else, ".." and absolute paths included, is refused, so a
// name from settings can't reach outside the data folder. Loaded templates are kept.

#include <memory>
#include <string>
#include <string_view>

#include "platform/resources/template.h"

namespace engine {

class Resources {
 public:
  struct LoadResult {
    std::shared_ptr<const Template> value;
    std::string error;  // set when value is null
  };

  // The data folder; "data" unless set.
  static void SetRoot(std::string folder);
  [[nodiscard]] static const std::string& Root();
  // The registry templates are read with (the global one unless set).
  static void SetRegistry(const TemplateRegistry* registry);

  // The template at the path, or nullptr with the error written to the log.
  static std::shared_ptr<const Template> Load(std::string_view path);
  static LoadResult TryLoad(std::string_view path);
  [[nodiscard]] static bool IsValidPath(std::string_view path, std::string* why = nullptr);
  [[nodiscard]] static std::string FileOf(std::string_view path);
  // Forgets loaded templates (for a folder whose files changed).
  static void ClearCache();
};

}  // namespace engine
