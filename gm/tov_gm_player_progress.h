#pragma once
// TovGmPlayerProgress: measures how long the player spends in named steps (the first start of
// the game, each level) and reports finished steps to "updatePlayerProgress". Finished steps merge
// by name and outcome, stay in the preference store until the server has taken them, and are sent
// again every 10 seconds of real time while the server cannot be reached.
//
// Delivery loses nothing and counts nothing twice:
// - Finished steps go out in batches of at most kMaxRecordsPerPost, oldest first, each under a
//   batch id ("batchId", after "progress"); the server stores a batch id once. Steps that finish
//   while a batch is outstanding wait for the next.
// - Only an unknown outcome keeps a batch as it is (same id, same records) for the retry: a
//   transport error, a time-out, an answer without a readable "ServerReturnCode", and a code
//   other than -1 with a status that does not speak for the records (1xx, 3xx, 5xx, 429). A lost
//   answer may hide a stored batch there.
// - A readable code of -1 says the server did not take the batch: it dissolves, its records merge
//   back into the pending ones by key, and the next send forms a new batch under a new id.
// - Any other readable code with a 2xx or 4xx status (not 429) means the server took the batch;
//   records it names in "rejected" are logged and dropped with it.
// - The pending text holds every finished step; a batch is named by a small key of its own (see
//   StoredBatch), so starting one is one small write. A kill between any two writes loses no
//   finished step and leaves no batch key that names records it did not post.
// - Stored progress that cannot be read is kept under a key of its own (never over an earlier
//   kept copy) and every readable record in it is salvaged.
//
// Stored: "gmPlayerProgress" (finished steps, see StoredProgress), "gmPlayerProgressBatch" (the
// outstanding batch), "gmNonFinalizedPlayerProgress" (running steps, only when persistent),
// "gmProgressGameStart", "gmProgressLevel"; damaged copies under "gmPlayerProgressDamaged",
// "gmPlayerProgressDamaged2", ... (and likewise for the other two texts).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/serializable_dictionary.h"
#include "foundation/tov_log.h"
#include "gm/player_progress.h"
#include "gm/progress_batch.h"
#include "gm/progress_queue.h"
#include "gm/stored_batch.h"
#include "gm/stored_progress.h"
#include "gm/tov_gm_helper.h"
#include "platform/core/event.h"
#include "platform/routine/routine.h"

namespace TovanGM {

struct PlayerProgressCollection {
  std::vector<PlayerProgress> ProgressList;
};

using ProgressDictionary = TovanUtils::SerializableDictionary<std::string, PlayerProgress>;

class TovGmPlayerProgress {
 public:
  // The most records one post carries; a larger backlog goes out in several posts, one after
  // another, so no post meets the server's body limit.
  static constexpr std::size_t kMaxRecordsPerPost = 500;
  // Time-out of a progress post in seconds (tests shorten it).
  static inline double SendTimeoutSeconds = 30;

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
  // Sends the outstanding batch again, or the oldest finished steps as a new batch.
  void SendProgress();

  // "L" and the level with at least three digits: 1 gives "L001", 1234 gives "L1234".
  [[nodiscard]] static std::string LevelStepName(int level);
  // The "progress" field for a collection: the JSON array of its records.
  [[nodiscard]] static std::string ProgressFieldText(const PlayerProgressCollection& collection);
  [[nodiscard]] static std::string ProgressFieldText(const std::vector<PlayerProgress>& records);
  // A stored dictionary's text; nullopt and the reason for anything that is not one.
  [[nodiscard]] static std::optional<ProgressDictionary> ParseStoredDictionary(const std::string& text,
                                                                               std::string* error = nullptr);

  [[nodiscard]] const ProgressDictionary& NonFinalizedProgress() const { return _nonFinalizedProgressDictionary; }
  // Finished steps outside the outstanding batch, oldest first.
  [[nodiscard]] const ProgressQueue& FinalizedProgress() const { return _finalizedPlayerProgressDictionary; }
  [[nodiscard]] const std::vector<PlayerProgress>& WaitingToBeSent() const { return _waitingToBeSentProgressList; }
  // The batch posted and not yet judged by the server; its records are not in FinalizedProgress.
  [[nodiscard]] const std::optional<ProgressBatch>& OutstandingBatch() const { return _outstandingBatch; }
  // Any finished step the server has not taken yet: in a batch, finished or waiting.
  [[nodiscard]] bool HasPendingProgress() const {
    return _outstandingBatch.has_value() || _finalizedPlayerProgressDictionary.Count() > 0 ||
           !_waitingToBeSentProgressList.empty();
  }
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
  // What an answer says of the batch it answers.
  enum class Outcome { Taken, Released, Unknown };

  // Moves the oldest finished steps into a new outstanding batch and stores it.
  void FormBatch();
  // Reads the outcome of a post of the outstanding batch and schedules the retry it needs.
  Outcome JudgeAnswer(long status, const std::string& body);
  void LogRejectedRecords(const GmDictionary& answer);
  // Ends the outstanding batch: taken by the server, or released with its records merged back.
  void EndBatch(Outcome outcome);
  void MergeWaiting(const char* tag);
  // One write of everything pending: the batch, the finished steps and those waiting.
  void StorePending();
  void StoreBatchKey();
  void DeleteBatchKey();
  void StoreNonFinalized();
  void DeleteStoredCopies();
  void LoadStored();
  void LoadStoredFinished();
  // The stored batch key; nullopt when there is none or it cannot be read (then kept aside).
  std::optional<StoredBatch> LoadBatchKey();
  void LoadStoredRunning();
  // Keeps a damaged stored text under a key of its own that holds no other text; gives that key
  // (the earlier one when the same text was kept before).
  std::string KeepDamagedCopy(const char* key, const std::string& text);
  engine::Routine SendProgressRoutine();

  TovanLog::TovLog _log{"TovGm", TovanLog::DebugLevels::Debug};
  bool _isPersistent;
  bool _isTrackProgressActive = false;
  bool _sendWaitsForClient = false;  // a send is subscribed to the client's start
  ProgressDictionary _nonFinalizedProgressDictionary;
  ProgressQueue _finalizedPlayerProgressDictionary;
  std::vector<PlayerProgress> _waitingToBeSentProgressList;
  std::optional<ProgressBatch> _outstandingBatch;
  // The generation of the pending text: raised by every write that takes a batch's records out
  // of it or merges them back, so a batch key of an earlier one names nothing.
  std::int64_t _generation = 0;
  // The stored pending text lists the batch, the finished steps in their order and the waiting
  // ones exactly as they are here: a batch of the oldest steps is then stored by its key alone.
  bool _storedInOrder = true;
  engine::ScopedSubscription _pauseSubscription;
  engine::ScopedSubscription _focusSubscription;
  // Delayed actions hold this weakly, so none runs on a reporter that is gone.
  std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

}  // namespace TovanGM
