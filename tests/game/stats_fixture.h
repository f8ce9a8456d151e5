#pragma once
// StatsFixture: a world on a manual clock (for the save routine) with the statistics store, the
// player's table and the routine registry as at process start, on the way in and out, so the
// cases also pass when the whole binary runs as one process. Restart() stands for the next run
// of the app: the store forgets everything in memory and the preferences are read back from
// their file.

#include <string>

#include "foundation/coroutine_controller.h"
#include "foundation/tov_log.h"
#include "game/player_data.h"
#include "game/player_stats.h"
#include "platform/prefs/player_prefs.h"
#include "tests/support/world_fixture.h"

namespace stats_test {

class StatsFixture : public testing_support::WorldFixture {
 protected:
  StatsFixture() { ResetState(); }
  ~StatsFixture() override { ResetState(); }

  // The store's lines: the debug ones only print with the loggers on and the level lowered.
  static void ShowStatLogs() {
    TovanLog::TovLog::IsDebugModeOn = true;
    ZanStats::PlayerStats::Log().DebugLevel = TovanLog::DebugLevels::Debug;
  }

  // Memory forgotten, the preference file opened afresh; the caller initializes again.
  void Restart() {
    ZanStats::PlayerStats::ResetForTesting();
    PlayerData::ResetForTesting();
    engine::PlayerPrefs::Open(dataDir() + "/prefs.db");
  }

 private:
  static void ResetState() {
    ZanStats::PlayerStats::ResetForTesting();
    PlayerData::ResetForTesting();
    TovanCoroutine::CoroutineController::ResetForTesting();
    TovanLog::TovLog::IsDebugModeOn = false;
  }
};

}  // namespace stats_test
