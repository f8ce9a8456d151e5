#pragma once
// StoredProgress: the text kept under "gmPlayerProgress": every finished step the server has not
// taken yet, the outstanding batch's records included, so that a kill between two writes loses
// nothing.
//
// The text is the serializable dictionary of those records, {"m_keys": [...], "m_values": [...]},
// with a "generation" member. While a batch is outstanding its records come first, in the order
// posted, and the batch itself is named by the small text under "gmPlayerProgressBatch" (see
// StoredBatch), which holds only for the generation it names. Keys are unique (a record whose merge
// key is already taken gets a "#n" suffix), so a reader that knows only the plain dictionary still
// reads every record.
//
// A plain dictionary, the previous version's text, reads as generation 0 with no batch.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gm/player_progress.h"
#include "gm/progress_batch.h"
#include "gm/progress_queue.h"
#include "gm/stored_batch.h"

namespace TovanGM {

struct StoredProgress {
  // What became of a batch key given to Parse.
  enum class KeyFit { None, Fits, OtherGeneration, TooManyRecords };

  std::optional<ProgressBatch> batch;
  KeyFit keyFit = KeyFit::None;
  ProgressQueue pending;           // the records outside the batch, merged by key
  std::size_t droppedUnnamed = 0;  // records outside the batch without a step name, left out
  std::int64_t generation = 0;
  // The records after the batch went one to one, in their order, into `pending` (none merged or
  // left out): the text then lists the batch and the pending records exactly as they are, and a
  // batch of the oldest pending records can be named by its count alone.
  bool exact = true;

  // The text for a batch (may be null), the pending records and records still to be merged into
  // them (those are written as records of their own and merged when read).
  [[nodiscard]] static std::string Text(const ProgressBatch* batch, const ProgressQueue& pending,
                                        const std::vector<PlayerProgress>& unmerged = {},
                                        std::int64_t generation = 0);

  // Nullopt, and the reason in `error`, for text that is not such a value (not JSON, nested deeper
  // than engine::kMaxJsonDepth, arrays missing or of different lengths, a record or the generation
  // of the wrong form). The batch is the one `key` names when it fits this text (its generation, no
  // more records than there are); there is none otherwise. The records of a batch are kept as they are, unnamed ones too: a batch is sent again
  // exactly as it was posted.
  [[nodiscard]] static std::optional<StoredProgress> Parse(std::string_view text, std::string* error = nullptr,
                                                           const StoredBatch* key = nullptr);

  // Every well-formed record object that can be found in damaged text, in the order found: a
  // flat JSON object with a non-empty "stepName" and members of the right types. One pass that
  // honours strings and one that does not, so a lost quote hides nothing after it; linear in the
  // text's length and never recursive.
  [[nodiscard]] static std::vector<PlayerProgress> Salvage(std::string_view text);
};

}  // namespace TovanGM
