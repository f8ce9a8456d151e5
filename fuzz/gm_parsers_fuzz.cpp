// Feeds arbitrary bytes to the client's readers of outside input: server answers, the remote
// settings text, stored progress (with its outstanding batch, the batch key, and the salvage of a
// damaged one), the game settings inside an answer, and the ad mediation settings file. None may crash, leak or hit undefined behaviour, deep
// nesting included; what each accepts must also survive its own round trip.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gm/date_text.h"
#include "gm/tov_gm_game_settings.h"
#include "gm/tov_gm_helper.h"
#include "gm/tov_gm_player_progress.h"
#include "gm/stored_batch.h"
#include "gm/stored_progress.h"
#include "gm/tov_gm_remote_settings.h"
#include "gm/value_text.h"
#include "platform/core/log.h"
#include "platform/sdk/mediation/mediation_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static engine::LogCapture* quiet = new engine::LogCapture();  // the readers log their refusals
  quiet->Clear();
  const std::string text(reinterpret_cast<const char*>(data), size);

  TovanGM::GmDictionary answer;
  const bool ok = TovanGM::TovGmHelper::GetServerResult(text, answer);
  if (ok && !answer.is_object()) __builtin_trap();
  if (answer.is_object()) {
    for (const auto& [key, value] : answer.items()) {
      const std::string valueText = TovanGM::ValueText(value);
      (void)TovanGM::TryParseInt64(valueText);
      (void)TovanGM::TryParseFloat(valueText);
      (void)TovanGM::TryParseBool(valueText);
    }
  }

  if (const auto settings = TovanGM::TovGmRemoteSettings::ParseSettings(text); settings && !settings->is_object())
    __builtin_trap();

  (void)mediation::ParseMediationSettings(text, "fuzz input");

  if (const auto key = TovanGM::StoredBatch::Parse(text)) {
    const auto again = TovanGM::StoredBatch::Parse(key->Text());
    if (!again || again->batchId != key->batchId || again->count != key->count || again->generation != key->generation ||
        key->count == 0 || key->generation < 0)
      __builtin_trap();
  }
  if (const auto stored = TovanGM::StoredProgress::Parse(text)) {
    // Written again with the batch named by its key, it reads back as the same batch and records.
    const TovanGM::ProgressBatch* batch = stored->batch ? &*stored->batch : nullptr;
    const std::string written = TovanGM::StoredProgress::Text(batch, stored->pending, {}, stored->generation);
    const TovanGM::StoredBatch key{batch != nullptr ? batch->batchId : std::string(),
                                   batch != nullptr ? batch->records.size() : 0, stored->generation};
    const auto again = TovanGM::StoredProgress::Parse(written, nullptr, batch != nullptr ? &key : nullptr);
    if (!again || again->pending.Count() != stored->pending.Count() || again->batch.has_value() != (batch != nullptr) ||
        again->generation != stored->generation || !again->exact)
      __builtin_trap();
    if (batch != nullptr && (again->batch->batchId != batch->batchId || again->batch->records.size() != batch->records.size()))
      __builtin_trap();
    // The next generation's text: the same key names nothing there.
    const auto later = TovanGM::StoredProgress::Parse(
        TovanGM::StoredProgress::Text(batch, stored->pending, {}, stored->generation + 1), nullptr, batch != nullptr ? &key : nullptr);
    if (!later || later->batch.has_value()) __builtin_trap();
  }
  for (const TovanGM::PlayerProgress& record : TovanGM::StoredProgress::Salvage(text)) {
    if (record.stepName.empty() || record.stepDuration < 0) __builtin_trap();
    std::string one;
    TovanGM::AppendRecordJson(one, record);
    if (TovanGM::StoredProgress::Salvage(one).size() != 1) __builtin_trap();
  }

  if (auto stored = TovanGM::TovGmPlayerProgress::ParseStoredDictionary(text)) {
    TovanGM::PlayerProgressCollection collection;
    collection.ProgressList = stored->Values();
    const std::string field = TovanGM::TovGmPlayerProgress::ProgressFieldText(collection);
    const auto array = nlohmann::json::parse(field, nullptr, /*allow_exceptions=*/false);
    if (!array.is_array() || array.size() != stored->Count()) __builtin_trap();
  }

  if (const auto gameSettings = TovanGM::TovGmGameSettings::FromJson(text)) {
    const auto again = TovanGM::TovGmGameSettings::FromJson(gameSettings->ToJsonText());
    if (!again || again->ToJsonText() != gameSettings->ToJsonText()) __builtin_trap();
    TovanGM::TovGmGameSettings merged;
    merged.CopyFrom(*gameSettings);
  }

  (void)TovanGM::ParseDateText(text);
  return 0;
}
