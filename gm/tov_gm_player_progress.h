#pragma once
// TovGmPlayerProgress: measures how long the player spends in named steps (the first start of
// the game, each level) and reports finished steps to "updatePlayerProgress". Finished steps merge
// by name and outcome, stay in the preference store until the server has taken them, and are sent
// again every 10 seconds of real time while the server cannot be reached.
//
// Stored: "gmPlayerProgress" (finished steps), "gmNonFinalizedPlayerProgress" (running steps, only
// when persistent), "gmProgressGameStart", "gmProgressLevel".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/serializable_dictionary.h"
#include "foundation/tov_log.h"
#include "gm/player_progress.h"
#include "platform/core/event.h"
#include "platform/routine/routine.h"

namespace TovanGM {

struct PlayerProgressCollection {
  std::vector<PlayerProgress> ProgressList;
};

using ProgressDictionary = TovanUtils::SerializableDictionary<std::string, PlayerProgress>;

class TovGmPlayerProgress {
 public:
  explicit TovGmPlayerProgress(bool persistentProgressEnabled);
  ~TovGmPlayerProgress();
  TovGmPlayerProgress(const TovGmPlayerProgress&) = delete;
  TovGmPlayerProgress& operator=(const TovGmPlayerProgress&) = delete;

  void StartProgress(const std::string& stepName);
  void StartProgress();  // the current level
  void StartProgress(int level);
  void PauseProgress(const std::string& stepName);
  void PauseProgress();
  void PauseProgress(int level);
  void ResumeProgress(const std::string& stepName);
  void ResumeProgress();
  void ResumeProgress(int level);
  void StopProgress(const std::string& stepName, int status);
  void StopProgress(int status);  // the current level
  void StopProgress(int level, int status);
  // Sends every finished step.
  void SendProgress();

  // "L" and the level with at least three digits: 1 gives "L001", 1234 gives "L1234".
  [[nodiscard]] static std::string LevelStepName(int level);
  // The "progress" field for a collection: the JSON array of its records.
  [[nodiscard]] static std::string ProgressFieldText(const PlayerProgressCollection& collection);
  // A stored dictionary's text; nullopt and the reason for anything that is not one.
  [[nodiscard]] static std::optional<ProgressDictionary> ParseStoredDictionary(const std::string& text,
                                                                               std::string* error = nullptr);

  [[nodiscard]] const ProgressDictionary& NonFinalizedProgress() const { return _nonFinalizedProgressDictionary; }
  [[nodiscard]] const ProgressDictionary& FinalizedProgress() const { return _finalizedPlayerProgressDictionary; }
  [[nodiscard]] const std::vector<PlayerProgress>& WaitingToBeSent() const { return _waitingToBeSentProgressList; }
  [[nodiscard]] bool IsTrackProgressActive() const { return _isTrackProgressActive; }

  [[nodiscard]] static bool GameStartTracked();
  [[nodiscard]] static int ProgressLevel();

 private:
  static void SetGameStartTracked(bool value);
  static void SetProgressLevel(int value);
  bool CheckLevel(int level);
  PlayerProgress* GetNonFinalizedProgress(const std::string& stepName);
  void PauseAll();
  void ResumeAll();
  void SendFinalized(const PlayerProgress& progress);
  static void Merge(ProgressDictionary& dictionary, const PlayerProgress& progress);
  void StoreFinalized();
  void StoreNonFinalized();
  void DeleteStoredCopies();
  void LoadStored();
  engine::Routine SendProgressRoutine(std::string progressText);

  TovanLog::TovLog _log{"TovGm", TovanLog::DebugLevels::Debug};
  bool _isPersistent;
  bool _isTrackProgressActive = false;
  ProgressDictionary _nonFinalizedProgressDictionary;
  ProgressDictionary _finalizedPlayerProgressDictionary;
  std::vector<PlayerProgress> _waitingToBeSentProgressList;
  PlayerProgressCollection _playerProgressCollection;
  std::optional<engine::Subscription> _pauseSubscription;
  std::optional<engine::Subscription> _focusSubscription;
  // Delayed actions hold this weakly, so none runs on a reporter that is gone.
  std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

}  // namespace TovanGM
