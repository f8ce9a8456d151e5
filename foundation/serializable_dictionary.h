#pragma once
// SerializableDictionary<K, V>: a map that can be stored as two parallel arrays, "m_keys" and
// "m_values" (index i of one pairs with index i of the other). Editor data and stored progress
// keep maps in that form, and so does its JSON form: an object with exactly those two members.
//
// Pairs keep the order in which their keys were first added. Storing fills the arrays in that
// order; loading (OnAfterDeserialize) replaces the map with the arrays' pairs only when both
// arrays are present and equally long, and otherwise leaves the map and the arrays as they are.
// A key stored twice keeps its later value (a warning names the count).

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/json_depth.h"
#include "platform/core/log.h"
#include "platform/core/type_name.h"
#include "platform/resources/field_codec.h"

namespace TovanUtils {

template <class TKey, class TValue, class TValueStorage>
class SerializableDictionaryBase {
 public:
  using Pair = std::pair<TKey, TValue>;

  // Stored arrays: present only around storing and loading.
  std::optional<std::vector<TKey>> m_keys;
  std::optional<std::vector<TValueStorage>> m_values;

  // The value of the key, added with a default value when missing.
  TValue& operator[](const TKey& key) {
    if (auto* value = Find(key)) return *value;
    return Insert(key, TValue{});
  }
  // False when the key is already present (the map is unchanged).
  bool Add(const TKey& key, TValue value) {
    if (Find(key) != nullptr) return false;
    Insert(key, std::move(value));
    return true;
  }
  void Set(const TKey& key, TValue value) { (*this)[key] = std::move(value); }
  [[nodiscard]] bool ContainsKey(const TKey& key) const { return index_.count(key) != 0; }
  bool Remove(const TKey& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return false;
    const std::size_t at = it->second;
    index_.erase(it);
    m_dict.erase(m_dict.begin() + static_cast<std::ptrdiff_t>(at));
    for (auto& [k, i] : index_)
      if (i > at) --i;
    return true;
  }
  bool TryGetValue(const TKey& key, TValue& value) const {
    const auto it = index_.find(key);
    if (it == index_.end()) return false;
    value = m_dict[it->second].second;
    return true;
  }
  [[nodiscard]] const TValue* Find(const TKey& key) const {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &m_dict[it->second].second;
  }
  [[nodiscard]] TValue* Find(const TKey& key) {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &m_dict[it->second].second;
  }
  [[nodiscard]] std::size_t Count() const { return m_dict.size(); }
  [[nodiscard]] std::vector<TKey> Keys() const {
    std::vector<TKey> keys;
    for (const auto& p : m_dict) keys.push_back(p.first);
    return keys;
  }
  [[nodiscard]] std::vector<TValue> Values() const {
    std::vector<TValue> values;
    for (const auto& p : m_dict) values.push_back(p.second);
    return values;
  }
  void Clear() {
    m_dict.clear();
    index_.clear();
  }
  [[nodiscard]] bool Contains(const Pair& pair) const {
    const TValue* value = Find(pair.first);
    return value != nullptr && *value == pair.second;
  }
  // Copies the pairs into `array` from `arrayIndex` on, growing it when needed.
  void CopyTo(std::vector<Pair>& array, std::size_t arrayIndex) const {
    if (array.size() < arrayIndex + m_dict.size()) array.resize(arrayIndex + m_dict.size());
    std::copy(m_dict.begin(), m_dict.end(), array.begin() + static_cast<std::ptrdiff_t>(arrayIndex));
  }

  [[nodiscard]] auto begin() const { return m_dict.begin(); }
  [[nodiscard]] auto end() const { return m_dict.end(); }

  // Fills the stored arrays from the map, pair by pair in its order.
  void OnBeforeSerialize() {
    m_keys.emplace();
    m_values.emplace();
    m_keys->reserve(m_dict.size());
    m_values->reserve(m_dict.size());
    for (const auto& [key, value] : m_dict) {
      m_keys->push_back(key);
      m_values->push_back(ToStorage(value));
    }
  }

  // Rebuilds the map from the stored arrays when both are present and equally long, then drops
  // them; otherwise leaves map and arrays as they are. Returns whether the map was rebuilt.
  bool OnAfterDeserialize() {
    if (!m_keys || !m_values) return false;
    if (m_keys->size() != m_values->size()) {
      engine::Log::Warning("SerializableDictionary: " + std::to_string(m_keys->size()) + " stored keys but " +
                           std::to_string(m_values->size()) + " stored values; the map is left as it was");
      return false;
    }
    Clear();
    std::size_t repeated = 0;
    for (std::size_t i = 0; i < m_keys->size(); ++i) {
      if (TValue* existing = Find((*m_keys)[i])) {
        *existing = FromStorage((*m_values)[i]);
        ++repeated;
      } else {
        Insert((*m_keys)[i], FromStorage((*m_values)[i]));
      }
    }
    if (repeated > 0)
      engine::Log::Warning("SerializableDictionary: " + std::to_string(repeated) +
                           " stored keys occur more than once; their later values are kept");
    m_keys.reset();
    m_values.reset();
    return true;
  }

 protected:
  // Maps whose stored form differs from the value type convert here.
  virtual TValueStorage ToStorage(const TValue& value) const {
    if constexpr (std::is_same_v<TValue, TValueStorage>) {
      return value;
    } else {
      return TValueStorage(value);
    }
  }
  virtual TValue FromStorage(const TValueStorage& stored) const {
    if constexpr (std::is_same_v<TValue, TValueStorage>) {
      return stored;
    } else {
      return TValue(stored);
    }
  }

 public:
  virtual ~SerializableDictionaryBase() = default;
  SerializableDictionaryBase() = default;
  SerializableDictionaryBase(const SerializableDictionaryBase&) = default;
  SerializableDictionaryBase& operator=(const SerializableDictionaryBase&) = default;
  SerializableDictionaryBase(SerializableDictionaryBase&&) noexcept = default;
  SerializableDictionaryBase& operator=(SerializableDictionaryBase&&) noexcept = default;

 private:
  TValue& Insert(const TKey& key, TValue value) {
    index_.emplace(key, m_dict.size());
    m_dict.emplace_back(key, std::move(value));
    return m_dict.back().second;
  }

  struct KeyHash {
    std::size_t operator()(const TKey& key) const {
      if constexpr (std::is_enum_v<TKey>) {
        return std::hash<std::underlying_type_t<TKey>>{}(static_cast<std::underlying_type_t<TKey>>(key));
      } else {
        return std::hash<TKey>{}(key);
      }
    }
  };

  std::vector<Pair> m_dict;  // the live map, in insertion order
  std::unordered_map<TKey, std::size_t, KeyHash> index_;
};

template <class TKey, class TValue>
class SerializableDictionary : public SerializableDictionaryBase<TKey, TValue, TValue> {};

// JSON form: {"m_keys": [...], "m_values": [...]}, each element in its own JSON form.
template <class TKey, class TValue, class TStorage>
void WriteJson(nlohmann::json& j, const SerializableDictionaryBase<TKey, TValue, TStorage>& dictionary) {
  auto copy = dictionary;
  copy.OnBeforeSerialize();
  j = nlohmann::json{{"m_keys", *copy.m_keys}, {"m_values", *copy.m_values}};
}

// Reads the arrays that are present (others stay absent) and rebuilds the map as loading does.
// Elements of the wrong JSON type throw nlohmann::json::exception, as any from_json does; use
// TryReadJson for outside input.
template <class TKey, class TValue, class TStorage>
void ReadJson(const nlohmann::json& j, SerializableDictionaryBase<TKey, TValue, TStorage>& dictionary) {
  dictionary.m_keys.reset();
  dictionary.m_values.reset();
  if (j.is_object()) {
    if (const auto it = j.find("m_keys"); it != j.end() && it->is_array())
      dictionary.m_keys = it->template get<std::vector<TKey>>();
    if (const auto it = j.find("m_values"); it != j.end() && it->is_array())
      dictionary.m_values = it->template get<std::vector<TStorage>>();
  }
  dictionary.OnAfterDeserialize();
}

// Loads the dictionary from JSON text that came from outside (a file, a store). On any fault the
// dictionary is unchanged, `error` says what was wrong, and false is returned. Text nested deeper
// than engine::kMaxJsonDepth is refused unread: copying it would overflow the stack.
template <class TKey, class TValue, class TStorage>
bool TryReadJson(std::string_view text, SerializableDictionaryBase<TKey, TValue, TStorage>& dictionary,
                 std::string* error = nullptr) {
  const auto fail = [&](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return false;
  };
  if (!engine::JsonDepthWithin(text))
    return fail("nested deeper than " + std::to_string(engine::kMaxJsonDepth) + " levels");
  nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return fail("not JSON");
  if (!j.is_object()) return fail("not a JSON object");
  for (const char* member : {"m_keys", "m_values"})
    if (!j.contains(member) || !j[member].is_array()) return fail(std::string("\"") + member + "\" is not an array");
  auto loaded = dictionary;
  try {
    ReadJson(j, loaded);
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("wrong element types: ") + e.what());
  }
  if (loaded.m_keys || loaded.m_values) return fail("\"m_keys\" and \"m_values\" differ in length");
  dictionary = std::move(loaded);
  return true;
}

}  // namespace TovanUtils

// The dictionaries iterate like containers; these take precedence over the JSON library's
// container form.
template <class TKey, class TValue>
struct nlohmann::adl_serializer<TovanUtils::SerializableDictionary<TKey, TValue>> {
  static void to_json(nlohmann::json& j, const TovanUtils::SerializableDictionary<TKey, TValue>& d) {
    TovanUtils::WriteJson(j, d);
  }
  static void from_json(const nlohmann::json& j, TovanUtils::SerializableDictionary<TKey, TValue>& d) {
    TovanUtils::ReadJson(j, d);
  }
};

// In templates a dictionary field is {"m_keys": [...], "m_values": [...]}, as it is stored.
template <class TKey, class TValue>
struct engine::FieldCodec<TovanUtils::SerializableDictionary<TKey, TValue>> {
  using KeyCodec = engine::FieldCodec<std::vector<TKey>>;
  using ValueCodec = engine::FieldCodec<std::vector<TValue>>;
  struct Stored {
    typename KeyCodec::Stored keys;
    typename ValueCodec::Stored values;
  };
  static bool Read(const engine::Json& j, Stored& out, engine::ReadContext& ctx) {
    if (!j.is_object() || !j.contains("m_keys") || !j.contains("m_values") || j.size() != 2)
      return ctx.Fail("expected a map {\"m_keys\": [...], \"m_values\": [...]}, found " + engine::detail::JsonKind(j));
    {
      engine::ReadContext::Scope keys(ctx, "m_keys");
      if (!KeyCodec::Read(j["m_keys"], out.keys, ctx)) return false;
    }
    {
      engine::ReadContext::Scope values(ctx, "m_values");
      if (!ValueCodec::Read(j["m_values"], out.values, ctx)) return false;
    }
    if (out.keys.size() != out.values.size()) return ctx.Fail("\"m_keys\" and \"m_values\" differ in length");
    return true;
  }
  static TovanUtils::SerializableDictionary<TKey, TValue> Make(const Stored& s, const engine::InstanceMap& map) {
    TovanUtils::SerializableDictionary<TKey, TValue> d;
    d.m_keys = KeyCodec::Make(s.keys, map);
    d.m_values = ValueCodec::Make(s.values, map);
    d.OnAfterDeserialize();
    return d;
  }
  static engine::Json Write(const TovanUtils::SerializableDictionary<TKey, TValue>& d, engine::WriteContext& ctx) {
    return engine::Json{{"m_keys", KeyCodec::Write(d.Keys(), ctx)}, {"m_values", ValueCodec::Write(d.Values(), ctx)}};
  }
};
