#pragma once
// StoredProgress: the text kept under "gmPlayerProgress": every finished step the server has not
// taken yet, the outstanding batch included, in one value, so that each change of what is pending
// is one preference write and a kill between two writes loses nothing.
//
// The text is the serializable dictionary of those records, {"m_keys": [...], "m_values": [...]},
// with the outstanding batch (when there is one) as an extra member
//   "outstandingBatch": {"batchId": "<32 hex digits>", "count": N}
// meaning that the first N records are that batch, in the order posted. Keys are unique (a record
// whose merge key is already taken gets a "#n" suffix), so the previous version's reader, which
// knows no batch, still reads every record; a text without the member (that version's) reads as
// pending records only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gm/player_progress.h"
#include "gm/progress_batch.h"
#include "gm/progress_queue.h"

namespace TovanGM {

struct StoredProgress {
  std::optional<ProgressBatch> batch;
  ProgressQueue pending;           // the records outside the batch, merged by key
  std::size_t droppedUnnamed = 0;  // records without a step name, left out

  // The text for a batch (may be null), the pending records and records still to be merged into
  // them (those are written as records of their own and merged when read).
  [[nodiscard]] static std::string Text(const ProgressBatch* batch, const ProgressQueue& pending,
                                        const std::vector<PlayerProgress>& unmerged = {});

  // Nullopt, and the reason in `error`, for text that is not such a value (not JSON, nested deeper
  // than engine::kMaxJsonDepth, arrays missing or of different lengths, a record or the batch
  // member of the wrong form).
  [[nodiscard]] static std::optional<StoredProgress> Parse(std::string_view text, std::string* error = nullptr);

  // Every well-formed record object that can be found in damaged text, in the order found: a
  // flat JSON object with a non-empty "stepName" and members of the right types. One pass that
  // honours strings and one that does not, so a lost quote hides nothing after it; linear in the
  // text's length and never recursive.
  [[nodiscard]] static std::vector<PlayerProgress> Salvage(std::string_view text);
};

}  // namespace TovanGM
