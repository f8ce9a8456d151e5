/*
 * Moves stat values between the working table and the preference store. Initialize remembers the
 * table, loads or writes each key, then starts the routine whose passes go through SaveDirtyStats
 * to SaveStat. LoadStat and SaveStat switch on the same StatKind and must agree on the stored
 * form, since GetStoredValue reads what SaveStat wrote. Damaged stored data gives an empty
 * optional and a log line, while a stat kind that cannot be kept throws. The shared pointer _stats
 * is null until Initialize and again after ResetForTesting.
 */
#include "game/player_stats.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "foundation/coroutine_controller.h"
#include "game/bool_stat.h"
#include "game/custom_stat_exception.h"
#include "game/date_stat.h"
#include "game/numeric_stat.h"
#include "game/string_stat.h"
#include "platform/core/date_time.h"
#include "platform/core/log.h"
#include "platform/prefs/player_prefs.h"

namespace ZanStats {
namespace {

using engine::DateTime;

std::string WrongTypeText(const StatType& type) {
  return "Wrong Type " + type.Name() + " in default player data dictionary ";
}

// Log texts, the same in every locale.
std::string Format(std::int32_t v) { return std::to_string(v); }
std::string Format(std::int64_t v) { return std::to_string(v); }
std::string Format(bool v) { return v ? "true" : "false"; }
std::string Format(const DateTime& v) { return v.ToString(); }
std::string Format(float v) {
  char buffer[32];
  // to_chars writes the shortest text that reads back as the same float, so 0.1f shows as 0.1. It
  // adds no terminator; the string's end comes from result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

// The store answers a read of a missing key or of a value of another kind with the default it is
// given; asking with two different defaults tells a stored value from an answer by default.
std::optional<std::int32_t> StoredInt(const engine::PrefsStore& store, const std::string& key) {
  const int first = store.GetInt(key, 0);
  if (first != 0) return first;
  // Only 0 is still unclear here. A missing key answers 1 to this second question and a stored 0
  // answers 0 again; a stored 1 has already returned above.
  if (store.GetInt(key, 1) == 1) return std::nullopt;
  return 0;
}

std::optional<float> StoredFloat(const engine::PrefsStore& store, const std::string& key) {
  const float first = store.GetFloat(key, 0.0f);
  if (first != 0.0f) return first;  // NaN lands here too and is judged by the caller
  if (store.GetFloat(key, 1.0f) == 1.0f) return std::nullopt;
  return first;  // keeps the sign of a stored -0
}

std::optional<std::string> StoredString(const engine::PrefsStore& store, const std::string& key) {
  std::string first = store.GetString(key, "");
  if (!first.empty()) return first;
  // An empty text may be the stored value or the default. A stored empty text comes back empty
  // again, and a stored "-" has returned above, so "-" here means no string was stored.
  if (store.GetString(key, "-") == "-") return std::nullopt;
  return first;
}

// The whole text is a decimal 64-bit integer; nothing before or after it.
std::optional<std::int64_t> ParseInt64(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // from_chars takes a leading minus but no plus sign or spaces. Empty text and overflow set ec;
  // "12a" parses as 12 but stops at the a, so ptr falls short of end.
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

}  // namespace

// The header declares GetStoredValue without a body, so a T with no specialization here fails to
// link. The specializations stand ahead of LoadStat because each must be declared before its first
// use.
template <>
std::optional<std::int32_t> PlayerStats::GetStoredValue<std::int32_t>(const engine::PrefsStore& store,
                                                                       const std::string& key) {
  return StoredInt(store, key);
}

template <>
std::optional<float> PlayerStats::GetStoredValue<float>(const engine::PrefsStore& store, const std::string& key) {
  const std::optional<float> value = StoredFloat(store, key);
  if (value && std::isnan(*value)) return std::nullopt;  // no float stat ever holds it
  return value;
}

template <>
std::optional<std::string> PlayerStats::GetStoredValue<std::string>(const engine::PrefsStore& store,
                                                                     const std::string& key) {
  return StoredString(store, key);
}

template <>
std::optional<bool> PlayerStats::GetStoredValue<bool>(const engine::PrefsStore& store, const std::string& key) {
  const std::optional<std::int32_t> value = StoredInt(store, key);
  // SaveStat writes only 1 or 0, so a stored 2 is not taken as true but reported as a wrong type.
  if (!value || (*value != 0 && *value != 1)) return std::nullopt;
  return *value == 1;
}

template <>
std::optional<std::int64_t> PlayerStats::GetStoredValue<std::int64_t>(const engine::PrefsStore& store,
                                                                       const std::string& key) {
  // Kept as text because neither the store's ints nor its floats can carry all 64 bits.
  const std::optional<std::string> text = StoredString(store, key);
  return text ? ParseInt64(*text) : std::nullopt;
}

template <>
std::optional<DateTime> PlayerStats::GetStoredValue<DateTime>(const engine::PrefsStore& store,
                                                              const std::string& key) {
  const std::optional<std::string> text = StoredString(store, key);
  const std::optional<std::int64_t> ticks = text ? ParseInt64(*text) : std::nullopt;
  // Ticks off the calendar are damage, not a date to clamp.
  if (!ticks || *ticks < 0 || *ticks > DateTime::kMaxTicks) return std::nullopt;
  return DateTime::FromTicks(*ticks);
}

TovanLog::TovLog& PlayerStats::Log() {
  static TovanLog::TovLog log("PlayerStats", TovanLog::DebugLevels::Info);
  return log;
}

StatTable& PlayerStats::Table() {
  if (_stats == nullptr) throw std::logic_error("PlayerStats: Initialize has not been called; there are no stats");
  return *_stats;
}

bool PlayerStats::HasStat(std::string_view statKey) { return _stats != nullptr && _stats->Contains(statKey); }

void PlayerStats::Initialize(StatTable& stats) {
  // Set before the loop, since LoadStat and SaveStat reach the stats through Table(), which throws
  // while this is null.
  _stats = &stats;
  const engine::PrefsStore& store = engine::PlayerPrefs::Store();
  // Loading swaps stats in place and adds or removes no keys, so the index and the size hold
  // through the loop.
  for (std::size_t i = 0; i < stats.size(); ++i) {
    // A copy: loading puts a new stat in the entry.
    const std::string key = (stats.begin() + static_cast<std::ptrdiff_t>(i))->first;
    if (store.HasKey(key)) {
      LoadStat(key);
    } else {
      SaveStat(key, stats.at(key).GetStatType());
    }
  }
  TovanCoroutine::EnumeratorExtensions::StartCoroutine(SaveTimerCoroutine(kSaveWaitTime), false, nullptr);
}

void PlayerStats::LogWrongStoredType(const std::string& key, const StatType& type) {
  // Stored values are outside input: one damaged value must not stop the game's start, and the
  // line must show even with the loggers switched off.
  engine::Log::Error(Log().ComponentName() + ": " + WrongTypeText(type) + "(key \"" + key +
                     "\": the stored value is not of that type; the declared default is used and the stored "
                     "value is kept until the stat changes)");
}

// Brings the stored value into the table in one of two ways: plain kinds get a new stat object,
// with the old bounds where they have them, while JSON kinds are rebuilt in place, so the stat
// object remains. A value of the wrong kind returns early, before anything is replaced.
void PlayerStats::LoadStat(const std::string& key) {
  Log().Debug("Populating " + key);
  StatTable& stats = Table();
  BaseStat& old = stats.at(key);
  const StatType type = old.GetStatType();
  const engine::PrefsStore& store = engine::PlayerPrefs::Store();
  auto loaded = [&key](const std::string& value) { Log().Debug("Value " + value + " with Key " + key + " Loaded"); };
  auto loadedLong = [&key](const std::string& value) {
    Log().Debug("Value " + value + " with key " + key + " Loaded");
  };

  switch (type.Kind()) {
    case StatKind::Int: {
      const auto v = GetStoredValue<std::int32_t>(store, key);
      if (!v) return LogWrongStoredType(key, type);
      // The bounds are read from old while the arguments are built. Replace then drops the table's
      // hold on that stat, so old must not be used afterwards.
      stats.Replace(key, std::make_shared<IntStat>(old.GetMin<std::int32_t>(), old.GetMax<std::int32_t>(), *v));
      loaded(Format(*v));
      return;
    }
    case StatKind::Float: {
      const auto v = GetStoredValue<float>(store, key);
      if (!v) return LogWrongStoredType(key, type);
      stats.Replace(key, std::make_shared<FloatStat>(old.GetMin<float>(), old.GetMax<float>(), *v));
      loaded(Format(*v));
      return;
    }
    case StatKind::String: {
      auto v = GetStoredValue<std::string>(store, key);
      if (!v) return LogWrongStoredType(key, type);
      // Logged first because the next line moves the text out of v.
      loaded(*v);
      stats.Replace(key, std::make_shared<StringStat>(std::move(*v)));
      return;
    }
    case StatKind::ObservableList:
    case StatKind::ObservableDict:
    case StatKind::ObservableObject: {
      auto* stringBased = dynamic_cast<StringStat*>(&old);
      if (stringBased == nullptr) throw InvalidCastException(WrongTypeText(type));
      const auto v = GetStoredValue<std::string>(store, key);
      // The order of the test matters: *v is read only when a string was found. Reconstruct
      // returns false for text it cannot turn into a value, such as a JSON null given to an
      // ObjectStat.
      if (!v || !stringBased->Reconstruct(*v)) return LogWrongStoredType(key, type);
      // The value has just come from the store, so the next pass need not write it back.
      stringBased->SetIsDirty(false);
      loaded(*v);
      return;
    }
    case StatKind::Bool: {
      const auto v = GetStoredValue<bool>(store, key);
      if (!v) return LogWrongStoredType(key, type);
      stats.Replace(key, std::make_shared<BoolStat>(*v));
      loaded(Format(*v));
      return;
    }
    case StatKind::Long: {
      const auto v = GetStoredValue<std::int64_t>(store, key);
      if (!v) return LogWrongStoredType(key, type);
      stats.Replace(key, std::make_shared<LongStat>(old.GetMin<std::int64_t>(), old.GetMax<std::int64_t>(), *v));
      loadedLong(Format(*v));
      return;
    }
    case StatKind::Date: {
      const auto v = GetStoredValue<DateTime>(store, key);
      if (!v) return LogWrongStoredType(key, type);
      // The declared bounds stay with the key, as they do for the numbers.
      const auto* declared = dynamic_cast<const DateStat*>(&old);
      stats.Replace(key, declared != nullptr ? std::make_shared<DateStat>(declared->Min, declared->Max, *v)
                                             : std::make_shared<DateStat>(*v));
      loadedLong(Format(*v));
      return;
    }
    case StatKind::Other: break;
  }
  throw InvalidCastException(WrongTypeText(type));
}

// Writes each kind in the form GetStoredValue reads back. The dirty flag is left to the caller.
void PlayerStats::SaveStat(const std::string& key, const StatType& type) {
  engine::PrefsStore& store = engine::PlayerPrefs::Store();
  std::string shown;
  switch (type.Kind()) {
    case StatKind::Int: {
      const auto v = Get<std::int32_t>(key);
      store.SetInt(key, v);
      shown = Format(v);
      break;
    }
    case StatKind::Float: {
      const auto v = Get<float>(key);
      store.SetFloat(key, v);
      shown = Format(v);
      break;
    }
    case StatKind::String: {
      shown = Get<std::string>(key);
      store.SetString(key, shown);
      break;
    }
    case StatKind::ObservableList:
    case StatKind::ObservableDict:
    case StatKind::ObservableObject: {
      const auto* stringBased = dynamic_cast<const StringStat*>(&Table().at(key));
      if (stringBased == nullptr) throw InvalidCastException(WrongTypeText(type));
      // Current already holds the JSON text, which an ObjectStat regenerates on each change, so
      // nothing is serialized here.
      shown = stringBased->Current;
      store.SetString(key, shown);
      break;
    }
    case StatKind::Bool: {
      const bool v = Get<bool>(key);
      store.SetInt(key, v ? 1 : 0);
      shown = Format(v);
      break;
    }
    case StatKind::Long: {
      const auto v = Get<std::int64_t>(key);
      store.SetString(key, Format(v));
      shown = Format(v);
      break;
    }
    case StatKind::Date: {
      const auto v = Get<DateTime>(key);
      // The ticks are stored for an exact read-back, while the log shows the readable date.
      store.SetString(key, Format(v.Ticks()));
      shown = Format(v);
      break;
    }
    case StatKind::Other: throw InvalidCastException(WrongTypeText(type));
  }
  Log().Debug("Value " + shown + " with Key " + key + " Saved");
}

void PlayerStats::SaveDirtyStats() {
  if (_stats == nullptr) return;
  for (const auto& [key, stat] : *_stats) {
    if (!stat->IsDirty()) continue;
    const StatType type = stat->GetStatType();
    SaveStat(key, type);
    // Cleared after SaveStat, so that a throw there leaves the stat dirty for a later pass.
    stat->SetIsDirty(false);
    Log().Debug(" " + key + " stat saved as " + type.Name(), "SaveTimerCoroutine");
  }
}

engine::Routine PlayerStats::SaveTimerCoroutine(int waitTime) {
  for (;;) {
    // The pass comes before the wait, so a change made just after it stays in memory for about
    // waitTime seconds unless SaveDirtyStats is called directly.
    SaveDirtyStats();
    co_yield engine::WaitForSecondsRealtime(waitTime);
  }
}

void PlayerStats::ResetForTesting() {
  // A routine object of the same procedure names the routine's key; it never runs itself.
  const engine::Routine probe = SaveTimerCoroutine(kSaveWaitTime);
  if (TovanCoroutine::CoroutineController::IsCoroutineRunning(probe)) {
    TovanCoroutine::CoroutineController::StopCoroutine(probe);
  }
  // From here Get and Set throw and SaveDirtyStats does nothing until the next Initialize.
  _stats = nullptr;
  Log().DebugLevel = TovanLog::DebugLevels::Info;
}

}  // namespace ZanStats
