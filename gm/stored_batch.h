#pragma once
// StoredBatch: the text kept under "gmPlayerProgressBatch" while a batch is outstanding,
//   {"batchId": "<32 hex digits>", "count": N, "generation": G}
// meaning that the first N records of the pending text (StoredProgress) are that batch, in the
// order posted, as long as that text's own "generation" is G. Starting a batch is then one write of
// this small text instead of the whole backlog. Every write that takes records of a batch out of
// the pending text, or merges them back into it, gives that text a new generation, so a batch key
// left behind by a kill before its deletion names no records any more.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace TovanGM {

// The highest generation a reader accepts: one is used up per batch, so no client gets near it,
// and raising an accepted one never overflows.
inline constexpr std::int64_t kMaxGeneration = std::int64_t{1} << 62;

struct StoredBatch {
  std::string batchId;          // as NewBatchId gives it
  std::size_t count = 0;        // at least 1
  std::int64_t generation = 0;  // of the pending text it was written against, 0 to kMaxGeneration

  [[nodiscard]] std::string Text() const;
  // Nullopt, and the reason in `error`, for anything else than such a text (deep nesting refused
  // unread).
  [[nodiscard]] static std::optional<StoredBatch> Parse(std::string_view text, std::string* error = nullptr);
};

}  // namespace TovanGM
