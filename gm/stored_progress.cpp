#include "gm/stored_progress.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "gm/value_text.h"
#include "platform/core/json_depth.h"

namespace TovanGM {
namespace {

constexpr const char* kGenerationMember = "generation";

void AppendInt(std::string& out, std::int64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The keys under which the records are written, unique across the parts: the batch's and the
// unmerged records' own merge keys, and the pending records' keys, with a "#n" suffix where one is
// taken already. Pending keys are unique among themselves, so only those a batch record took are
// looked at again: a backlog of thousands costs no lookups.
class UniqueKeys {
 public:
  explicit UniqueKeys(const ProgressQueue& pending) : pending_(pending) {}

  std::string ForBatchRecord(const PlayerProgress& record) {
    std::string key = record.Key();
    if (!taken_.insert(key).second) return Unique(key);
    if (pending_.ContainsKey(key)) takenFromPending_.insert(key);
    return key;
  }
  const std::string& ForPendingRecord(const std::string& key, std::string& renamed) {
    if (takenFromPending_.empty() || takenFromPending_.count(key) == 0) return key;
    renamed = Unique(key);
    return renamed;
  }
  std::string ForUnmergedRecord(const PlayerProgress& record) {
    std::string key = record.Key();
    if (pending_.ContainsKey(key) || !taken_.insert(key).second) return Unique(key);
    return key;
  }

 private:
  std::string Unique(const std::string& key) {
    for (std::size_t n = 2;; ++n) {
      std::string candidate = key + "#" + std::to_string(n);
      if (!pending_.ContainsKey(candidate) && taken_.insert(candidate).second) return candidate;
    }
  }

  const ProgressQueue& pending_;
  std::unordered_set<std::string> taken_;             // keys given to batch and unmerged records
  std::unordered_set<std::string> takenFromPending_;  // pending keys a batch record holds
};

std::nullopt_t Refuse(std::string* error, std::string why) {
  if (error != nullptr) *error = std::move(why);
  return std::nullopt;
}

// A record object as stored: a JSON object with a "stepName" text and whole numbers for the rest.
std::optional<PlayerProgress> ReadRecord(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto name = value.find("stepName");
  if (name == value.end() || !name->is_string()) return std::nullopt;
  try {
    return value.get<PlayerProgress>();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

struct Span {
  std::size_t begin;
  std::size_t end;  // one past the closing brace
  bool operator<(const Span& other) const { return begin != other.begin ? begin < other.begin : end < other.end; }
  bool operator==(const Span& other) const = default;
};

// Every brace-to-brace span with no other brace inside: the flat objects, where records live.
void FlatObjectSpans(std::string_view text, bool honourStrings, std::vector<Span>& spans) {
  std::size_t open = std::string_view::npos;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (honourStrings) {
      if (inString) {
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          inString = false;
        }
        continue;
      }
      if (c == '"') {
        inString = true;
        continue;
      }
    }
    if (c == '{') {
      open = i;
    } else if (c == '}' && open != std::string_view::npos) {
      spans.push_back(Span{open, i + 1});
      open = std::string_view::npos;
    }
  }
}

}  // namespace

std::string StoredProgress::Text(const ProgressBatch* batch, const ProgressQueue& pending,
                                 const std::vector<PlayerProgress>& unmerged, std::int64_t generation) {
  static const std::vector<PlayerProgress> kNone;
  const std::vector<PlayerProgress>& batchRecords = batch != nullptr ? batch->records : kNone;
  const std::size_t records = batchRecords.size() + pending.Count() + unmerged.size();
  std::string text;
  text.reserve(records * 84 + 128);  // the size of a level record and its key, with room

  // The keys first, then the records in the same order: two passes rather than two buffers.
  UniqueKeys keys(pending);
  std::vector<std::string> batchKeys;
  batchKeys.reserve(batchRecords.size());
  for (const PlayerProgress& record : batchRecords) batchKeys.push_back(keys.ForBatchRecord(record));
  text += "{\"m_keys\":[";
  bool first = true;
  const auto comma = [&text, &first] {
    if (!first) text.push_back(',');
    first = false;
  };
  for (const std::string& key : batchKeys) {
    comma();
    AppendJsonString(text, key);
  }
  std::string renamed;
  for (const auto& [key, record] : pending) {
    comma();
    AppendJsonString(text, keys.ForPendingRecord(key, renamed));
  }
  for (const PlayerProgress& record : unmerged) {
    comma();
    AppendJsonString(text, keys.ForUnmergedRecord(record));
  }

  text += "],\"m_values\":[";
  first = true;
  for (const PlayerProgress& record : batchRecords) {
    comma();
    AppendRecordJson(text, record);
  }
  for (const auto& [key, record] : pending) {
    comma();
    AppendRecordJson(text, record);
  }
  for (const PlayerProgress& record : unmerged) {
    comma();
    AppendRecordJson(text, record);
  }
  text += "],\"";
  text += kGenerationMember;
  text += "\":";
  AppendInt(text, generation);
  text.push_back('}');
  return text;
}

std::optional<StoredProgress> StoredProgress::Parse(std::string_view text, std::string* error,
                                                    const StoredBatch* key) {
  if (!engine::JsonDepthWithin(text)) {
    return Refuse(error, "nested deeper than " + std::to_string(engine::kMaxJsonDepth) + " levels");
  }
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return Refuse(error, "not JSON");
  if (!j.is_object()) return Refuse(error, "not a JSON object");
  const auto keys = j.find("m_keys");
  const auto values = j.find("m_values");
  if (keys == j.end() || !keys->is_array()) return Refuse(error, "\"m_keys\" is not an array");
  if (values == j.end() || !values->is_array()) return Refuse(error, "\"m_values\" is not an array");
  if (keys->size() != values->size()) return Refuse(error, "\"m_keys\" and \"m_values\" differ in length");
  for (const auto& key : *keys)
    if (!key.is_string()) return Refuse(error, "a key is not a text");

  StoredProgress stored;
  if (const auto member = j.find(kGenerationMember); member != j.end()) {
    if (!member->is_number_unsigned() || member->get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxGeneration))
      return Refuse(error, "the generation is damaged");
    stored.generation = static_cast<std::int64_t>(member->get<std::uint64_t>());
  }

  std::size_t batchCount = 0;
  std::string batchId;
  if (key != nullptr) {
    // A key of another generation was left by a kill after its batch was done with; one that
    // names more records than there are fits no text this client wrote.
    stored.keyFit = key->generation != stored.generation ? KeyFit::OtherGeneration
                    : key->count > values->size()        ? KeyFit::TooManyRecords
                                                         : KeyFit::Fits;
    if (stored.keyFit == KeyFit::Fits) {
      batchCount = key->count;
      batchId = key->batchId;
    }
  }

  if (batchCount > 0) {
    stored.batch = ProgressBatch{std::move(batchId), {}};
    stored.batch->records.reserve(batchCount);
  }
  for (std::size_t i = 0; i < values->size(); ++i) {
    // Earlier versions wrote every member; one that is missing reads as empty or 0, as it did.
    std::optional<PlayerProgress> record;
    try {
      record = (*values)[i].get<PlayerProgress>();
    } catch (const nlohmann::json::exception&) {
      return Refuse(error, "record " + std::to_string(i) + " is not a progress record");
    }
    if (i < batchCount) {
      stored.batch->records.push_back(std::move(*record));
      continue;
    }
    if (record->stepName.empty()) {
      ++stored.droppedUnnamed;
      stored.exact = false;
      continue;
    }
    const std::size_t before = stored.pending.Count();
    stored.pending.Merge(*record);
    if (stored.pending.Count() == before) stored.exact = false;
  }
  return stored;
}

std::vector<PlayerProgress> StoredProgress::Salvage(std::string_view text) {
  std::vector<Span> spans;
  FlatObjectSpans(text, /*honourStrings=*/true, spans);
  FlatObjectSpans(text, /*honourStrings=*/false, spans);
  std::sort(spans.begin(), spans.end());
  spans.erase(std::unique(spans.begin(), spans.end()), spans.end());

  std::vector<PlayerProgress> records;
  std::size_t takenUpTo = 0;  // records found so far end here; later finds must start after
  for (const Span& span : spans) {
    if (span.begin < takenUpTo) continue;
    const std::string_view candidate = text.substr(span.begin, span.end - span.begin);
    const nlohmann::json j = nlohmann::json::parse(candidate, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) continue;
    std::optional<PlayerProgress> record = ReadRecord(j);
    if (!record || record->stepName.empty()) continue;
    records.push_back(std::move(*record));
    takenUpTo = span.end;
  }
  return records;
}

}  // namespace TovanGM
