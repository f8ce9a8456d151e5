#include "platform/prefs/player_prefs.h"

#include <memory>

#include "platform/core/log.h"

namespace engine {
namespace {

std::unique_ptr<PrefsStore>& Current() {
  static std::unique_ptr<PrefsStore> store;
  return store;
}

}  // namespace

void PlayerPrefs::Open(const std::string& path, PrefsOptions options) {
  // Close the old store first: reopening the same path must not hold two connections to it.
  Current().reset();
  Current() = PrefsStore::Open(path, options);
}

void PlayerPrefs::Close() { Current().reset(); }

PrefsStore& PlayerPrefs::Store() {
  std::unique_ptr<PrefsStore>& store = Current();
  if (store == nullptr) {
    Log::Warning("Preferences: no store is open; values are kept in memory only");
    store = PrefsStore::InMemory();
  }
  return *store;
}

}  // namespace engine
