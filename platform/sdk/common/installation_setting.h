#pragma once
// A value the installation keeps outside the repository (an SDK's app id or developer key): the
// named environment variable, else the first line of the named file in the data folder, blanks
// around it removed. Nothing here writes the value to a log.

#include <optional>
#include <string>

namespace sdk {

struct InstallationSetting {
  std::optional<std::string> value;
  // Where it came from (the variable's name, the file's path), or, without one, where it was
  // looked for. Never the value.
  std::string source;
};

// What a settings file may name: a plain file name in the data folder (no folders, nothing that
// climbs out of it), an environment variable's name as a shell writes it.
[[nodiscard]] bool IsPlainFileName(const std::string& name);
[[nodiscard]] bool IsVariableName(const std::string& name);

[[nodiscard]] InstallationSetting ReadInstallationSetting(const std::string& variable, const std::string& file,
                                                          const std::string& dataDir);

}  // namespace sdk
