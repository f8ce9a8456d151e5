#pragma once
// ProgressBatch: finished steps posted to "updatePlayerProgress" together under one id. The id and
// the records stay the same across retries and restarts until the server has judged the batch, so
// a post whose answer was lost can be sent again without counting its steps twice: the server
// stores each batch id once.

#include <string>
#include <string_view>
#include <vector>

#include "gm/player_progress.h"

namespace TovanGM {

struct ProgressBatch {
  std::string batchId;                  // 32 lowercase hexadecimal digits
  std::vector<PlayerProgress> records;  // in the order posted
};

// A fresh batch id: 128 bits from the system's random source, as 32 lowercase hex digits.
[[nodiscard]] std::string NewBatchId();
// Whether the text has the form NewBatchId gives.
[[nodiscard]] bool IsBatchId(std::string_view text);

}  // namespace TovanGM
