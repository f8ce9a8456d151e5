#pragma once
// SessionTrackerFixture: the app booted by its boot component against the real tracker program,
// so the session reporter measures foreground time and follows pause and focus, with helpers to
// read what the client made and what the tracker stored, entry by entry.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/coroutine_controller.h"
#include "gm/impression_data.h"
#include "gm/tov_gm_controller_base.h"
#include "gm/tov_gm_reporting.h"
#include "gm/tov_gm_session_reporting.h"
#include "platform/core/world.h"
#include "tests/integration/gm_tracker_fixture.h"

namespace integration {

using TovanGM::TovGmSessionReporting;

// One session entry: seconds and the impression text.
struct SessionEntry {
  int duration = 0;
  std::string impressions;
  friend bool operator==(const SessionEntry&, const SessionEntry&) = default;
};
inline void PrintTo(const SessionEntry& e, std::ostream* out) { *out << e.duration << "s " << e.impressions; }

class SessionTrackerFixture : public GmTrackerFixture {
 protected:
  // A start of the app as the scene makes it: the boot component sets the client up and starts
  // the handshake; waits until the session stopwatch runs.
  void Boot(const TrackerProcess& tracker) {
    TovGm::TovGmTrackerUrl = tracker.baseUrl();
    backend().SetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    TovanUtils::InternetConnectionController::SetHasConnection(true);
    {
      engine::AwakeBatch batch(world());
      boot_ = &world().CreateGameObject("TovGm");
      auto& boot = boot_->AddComponent<TovanGM::TovGmControllerBase>();
      boot._gameId = static_cast<std::int32_t>(tracker.gameId());
      boot._secretKey = tracker.secretKey();
    }
    ASSERT_TRUE(RunUntil([] { return TovGm::IsInitialized() && TovanGM::TovGmControllerBase::IsInitialized(); }));
    bootedAt_ = clock().MonotonicSeconds();
  }

  // The process ends here: nothing of the client runs on, its requests in flight go with it (their
  // answers reach no one), the preference store keeps what it holds.
  void Kill() {
    if (boot_ != nullptr) world().DestroyImmediate(boot_);
    boot_ = nullptr;
    ResetClient();
    engine::Http::SetTransport(std::make_unique<engine::CurlTransport>());
  }

  TovGmSessionReporting& session() { return TovGm::Reporting()->SessionReporting(); }

  // The app goes to the background: the stopwatch's seconds become the last entry.
  void Pause() { TovanGM::TovGmControllerBase::PauseStateChanged.Invoke(true); }

  // One impression of a network's format, as the ads wrapper passes it.
  void Impression(const std::string& network, const std::string& format, float revenue) {
    TovanGM::ImpressionData data;
    data.AdNetwork = network;
    data.AdGroupType = "group";
    data.AdUnitFormat = format;
    data.WatchCount = 1;
    data.AdRevenue = revenue;
    data.MopubSdkVersion = "5.18";
    TovGm::Reporting()->SaveAdWatched(data);
  }

  // Nothing left to send or acknowledge and nothing under way.
  bool SessionSettled() {
    using TovanCoroutine::CoroutineController;
    return TovGmSessionReporting::SentSessionDataText() == TovanGM::kEmptyJson &&
           TovGmSessionReporting::UpdatedSessionDataKeyString().empty() &&
           TovGmSessionReporting::RawImpressionData() == TovanGM::kEmptyJson &&
           TovGmSessionReporting::Duration() == 0 && !session().IsSessionDataUpdateInProgress() &&
           !CoroutineController::IsCoroutineRunning(TovGmSessionReporting::kNotifyServerRoutineKey) &&
           !CoroutineController::IsCoroutineRunning(TovGmSessionReporting::kRetrySessionDataKey) &&
           !CoroutineController::IsCoroutineRunning(TovGmSessionReporting::kRetrySessionSuccessKey);
  }

  // Every entry the client sent, by key, read from its "Sending Session Data:" lines (a resend
  // repeats an entry; it must be the same each time).
  std::map<std::string, SessionEntry> SentEntries() {
    constexpr std::string_view kSending = "Sending Session Data:\n";
    std::map<std::string, SessionEntry> entries;
    for (const auto& line : log().Entries()) {
      const auto at = line.message.find(kSending);
      if (at == std::string::npos) continue;
      const auto data = nlohmann::json::parse(line.message.substr(at + kSending.size()), nullptr, false);
      if (!data.is_object()) {
        ADD_FAILURE() << "unreadable: " << line.message;
        continue;
      }
      for (const auto& e : data.at("impressionDataList")) {
        const SessionEntry entry{e.at("d").get<int>(), e.at("i").get<std::string>()};
        const auto [it, added] = entries.emplace(e.at("k").get<std::string>(), entry);
        EXPECT_TRUE(added || it->second == entry) << "key " << it->first << " sent with two contents";
      }
    }
    return entries;
  }

  // Every entry the tracker stored, by key, and how often each key is stored.
  static std::map<std::string, SessionEntry> StoredEntries(const TrackerProcess& tracker,
                                                           std::map<std::string, int>* times = nullptr) {
    std::map<std::string, SessionEntry> entries;
    for (const auto& report : tracker.Reports("updateSessionData")) {
      for (const auto& e : report.at("sessionData").at("impressionDataList")) {
        const std::string key = e.at("k").get<std::string>();
        entries[key] = SessionEntry{e.at("d").get<int>(), e.at("i").get<std::string>()};
        if (times != nullptr) ++(*times)[key];
      }
    }
    return entries;
  }

  // How often each key was acknowledged in the acknowledgements the tracker stored.
  static std::map<std::string, int> Acknowledged(const TrackerProcess& tracker) {
    std::map<std::string, int> keys;
    for (const auto& report : tracker.Reports("updateSessionDataSuccess")) {
      const std::string text = report.at("keys").get<std::string>();
      for (std::size_t start = 0; start <= text.size();) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        ++keys[text.substr(start, comma - start)];
        start = comma + 1;
      }
    }
    return keys;
  }

  // Impressions in the entries by format: summed counts.
  static std::map<std::string, int> ImpressionsByFormat(const std::map<std::string, SessionEntry>& entries) {
    std::map<std::string, int> counts;
    for (const auto& [key, entry] : entries) {
      const auto container = nlohmann::json::parse(entry.impressions);
      if (!container.contains("impressionDataList")) continue;
      for (const auto& record : container["impressionDataList"])
        counts[record.at("f").get<std::string>()] += record.at("c").get<int>();
    }
    return counts;
  }

  // For a failure message: the client's last lines and the tracker's last requests.
  std::string Recent(const TrackerProcess& tracker, std::size_t lines = 15) {
    std::string text = "client:\n";
    const auto& entries = log().Entries();
    for (std::size_t i = entries.size() > lines ? entries.size() - lines : 0; i < entries.size(); ++i)
      text += "  " + entries[i].message.substr(0, 300) + "\n";
    const std::string server = tracker.stderrText();
    std::size_t from = server.size();
    for (std::size_t n = 0; n <= lines && from > 0; ++n) from = server.rfind('\n', from - 1);
    return text + "tracker:\n" + server.substr(from == std::string::npos ? 0 : from);
  }

  bool FaultsUsedUp(const TrackerProcess& tracker) {
    const auto faults = tracker.ActiveFaults();
    return faults && faults->empty();
  }

  engine::GameObject* boot_ = nullptr;
  double bootedAt_ = 0;  // the clock when the stopwatch started (to within a frame)
};

}  // namespace integration
