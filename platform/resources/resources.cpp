/*
 * Finds, reads and caches templates by path under one root folder. A load checks the path, looks
 * in the cache, refuses a cycle, then reads the file and parses it; parsing gets a callback that
 * re-enters TryLoad for nested templates. The cache, the root, the registry and the list of open
 * loads are shared by all calls and have no lock.
 */
#include "platform/resources/resources.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/core/log.h"

namespace engine {
namespace {

constexpr std::uintmax_t kMaxFileBytes = 64u << 20;  // a template larger than this is refused

struct State {
  std::string root = "data";
  const TemplateRegistry* registry = nullptr;
  // Holds successful parses only. The transparent std::less<> lets a string_view be looked up
  // without building a string.
  std::map<std::string, std::shared_ptr<const Template>, std::less<>> cache;
  std::vector<std::string> loading;  // paths being read, outermost first, to catch cycles
};

State& S() {
  static State state;
  return state;
}

// Plain ranges keep the answer independent of the locale. Backslash and colon are refused, so a
// path can't name a drive.
bool AllowedChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ' ';
}

}  // namespace

void Resources::SetRoot(std::string folder) {
  S().root = std::move(folder);
  // Entries are keyed by template path, not by file, so after a change of root they would still
  // answer with the old folder's templates.
  S().cache.clear();
}

const std::string& Resources::Root() { return S().root; }

// The registry is not owned and must outlive its use here; null makes loads use the global one.
void Resources::SetRegistry(const TemplateRegistry* registry) {
  S().registry = registry;
  S().cache.clear();
}

void Resources::ClearCache() { S().cache.clear(); }

bool Resources::IsValidPath(std::string_view path, std::string* why) {
  const auto fail = [&](const char* reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  if (path.empty()) return fail("the path is empty");
  if (path.size() > 512) return fail("the path is too long");
  std::size_t start = 0;
  // The test is <= so that a trailing slash is seen: for "a/", start becomes 2, equal to the size,
  // and the last part comes out empty. For "a/b" it ends at 4, past the size of 3.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty()) return fail("the path has an empty part (a leading, trailing or double '/')");
    if (part == "." || part == "..") return fail("the path may not contain '.' or '..' parts");
    for (char c : part)
      if (!AllowedChar(c)) return fail("the path has a character other than letters, digits, '_', '-', '.', ' ' and '/'");
    start = end + 1;
  }
  return true;
}

// With the default root, "Prefabs/Coin" gives "data/Prefabs/Coin.json". The path is not checked
// here, so callers run IsValidPath first.
std::string Resources::FileOf(std::string_view path) { return S().root + "/" + std::string(path) + ".json"; }

Resources::LoadResult Resources::TryLoad(std::string_view path) {
  State& state = S();
  std::string why;
  if (!IsValidPath(path, &why)) return {nullptr, "Template path '" + std::string(path) + "' is refused: " + why};
  if (const auto it = state.cache.find(path); it != state.cache.end()) return {it->second, {}};
  // A path still being read is not in the cache yet, so meeting it again means a cycle. If A nests
  // B and B nests A, the message shows A -> B -> A.
  for (const std::string& open : state.loading)
    if (open == path) {
      std::string chain;
      for (const std::string& p : state.loading) chain += p + " -> ";
      return {nullptr, "Template '" + std::string(path) + "' contains itself (" + chain + std::string(path) + ")"};
    }

  const std::string file = FileOf(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    return {nullptr, "Template '" + std::string(path) + "' not found (" + file + ")"};
  // On an error file_size returns the largest possible value, so such a file is refused here too.
  if (std::filesystem::file_size(file, ec) > kMaxFileBytes)
    return {nullptr, "Template '" + std::string(path) + "' is larger than 64 MiB (" + file + ")"};
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in.good() && !in.eof()) return {nullptr, "Template '" + std::string(path) + "' can't be read (" + file + ")"};

  // Pushed only after the early returns above, so that it pairs with the pop after parsing.
  state.loading.emplace_back(path);
  const TemplateRegistry& registry = state.registry != nullptr ? *state.registry : TemplateRegistry::Global();
  std::string error;
  auto loader = [](std::string_view nested, std::string& nestedError) {
    LoadResult result = TryLoad(nested);
    nestedError = result.error;
    return result.value;
  };
  // Looks only at the path and the file and loads nothing, so templates that merely refer to each
  // other don't count as a cycle.
  auto checker = [](std::string_view other, std::string& otherError) {
    std::string reason;
    if (!IsValidPath(other, &reason)) {
      otherError = "the template path '" + std::string(other) + "' is refused: " + reason;
      return false;
    }
    std::error_code e;
    if (!std::filesystem::is_regular_file(FileOf(other), e)) {
      otherError = "the template '" + std::string(other) + "' does not exist (" + FileOf(other) + ")";
      return false;
    }
    return true;
  };
  auto parsed = Template::Parse(text.str(), std::string(path), std::string(path) + " (" + file + ")", error, registry,
                                loader, checker);
  state.loading.pop_back();
  // A failure is not cached, so the next request reads the file again.
  if (parsed == nullptr) return {nullptr, error};
  state.cache.emplace(std::string(path), parsed);
  return {parsed, {}};
}

std::shared_ptr<const Template> Resources::Load(std::string_view path) {
  LoadResult result = TryLoad(path);
  if (result.value == nullptr) Log::Error(result.error);
  return result.value;
}

}  // namespace engine
