#pragma once
// CoroutineController: runs routines by name from anywhere, scene component or not.
// A keyed start registers the routine under a key (by default one derived from its procedure),
// refuses or overrides a second start under the same key, and reports how it ended; the
// DoAfter... forms run an action after a time, after a fixed step or once a condition holds.
// Every routine runs on the hidden, persistent CoroutineWorker.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "foundation/tov_coroutine.h"
#include "foundation/tov_log.h"
#include "platform/core/event.h"
#include "platform/routine/routine.h"

namespace TovanCoroutine {

class CoroutineController {
 public:
  using Key = std::optional<std::string>;  // none: no key given

  // After a keyed routine has been started and registered.
  static inline engine::Event<const TovCoroutinePtr&> CoroutineStarted;
  // When a keyed routine leaves the registry: true when stopped by key, false when it ran out.
  static inline engine::Event<const TovCoroutinePtr&, bool> CoroutineFinished;

  // The registry: at most one handle per key; only keyed starts enter it.
  static std::map<std::string, TovCoroutinePtr>& Coroutines();
  // Named after the class, threshold Warning: only the error texts can print.
  static TovanLog::TovLog& Log();

  // Keyed start under the key derived from the routine's procedure.
  static void StartCoroutine(engine::Routine iEnumerator, bool overrideIfExists = false,
                             std::function<void(bool)> onFinished = {});
  // Keyed start; a none key means the derived key.
  static void StartCoroutine(engine::Routine iEnumerator, const Key& key, bool overrideIfExists = false,
                             std::function<void(bool)> onFinished = {});
  static void StartCoroutine(engine::Routine iEnumerator, const char* key, bool overrideIfExists = false,
                             std::function<void(bool)> onFinished = {}) {
    StartCoroutine(std::move(iEnumerator), key != nullptr ? Key(key) : Key(), overrideIfExists, std::move(onFinished));
  }

  static void StopCoroutine(const std::string& key);
  // Stops by the derived key of the routine; nothing for the none routine.
  static void StopCoroutine(const engine::Routine& iEnumerator);
  [[nodiscard]] static bool IsCoroutineRunning(const std::string& key);
  [[nodiscard]] static bool IsCoroutineRunning(const engine::Routine& iEnumerator);

  // Calls the action once after `time` seconds: real seconds when ignoreTimeScale, else scaled
  // game seconds. Without a key it runs unregistered; with one it is a keyed start.
  static void DoAfterGivenTime(float time, std::function<void()> actionToInvoke, const Key& key = std::nullopt,
                               bool overrideIfExists = false, bool ignoreTimeScale = true);
  // As DoAfterGivenTime, the delay being the fixed step length read now.
  static void DoAfterFixedUpdate(std::function<void()> actionToInvoke, const Key& key = std::nullopt,
                                 bool ignoreTimeScale = true);
  // Calls the action (if given) once the predicate holds, tested once per frame.
  static void DoAfterCondition(std::function<bool()> predicate, std::function<void()> actionToInvoke = {},
                               const Key& key = std::nullopt);

  // Empties the registry and drops every subscriber of both events: the state at process start.
  // For test fixtures, between worlds (a worker still alive would lose its bookkeeping).
  static void ResetForTesting();

 private:
  friend class EnumeratorExtensions;

  // The same key for every routine of one procedure: declaring class and procedure name; empty
  // for the none routine and for a procedure without a class.
  static std::string GenerateKey(const engine::Routine& iEnumerator);
  // The registering start, without the existing-key check.
  static void StartCoroutineRegistered(engine::Routine iEnumerator, const std::string& key,
                                       std::function<void(bool)> onFinished);
  // The keyed DoAfter forms register directly; a key that is taken is freed first.
  static void RegisterReplacing(engine::Routine iEnumerator, const std::string& key);
  static void OnCoroutineFinished(const TovCoroutinePtr& handle, bool isStopped);
  // Runs a built routine unregistered on the worker.
  static void StartUnregistered(engine::Routine routine);

  static engine::Routine Wait(float time, std::function<void()> action);
  static engine::Routine WaitInRealtime(float time, std::function<void()> action);
  static engine::Routine WaitUntil(std::function<bool()> predicate, std::function<void()> action);
};

// The routine-first forms of the controller.
class EnumeratorExtensions {
 public:
  static void StartCoroutine(engine::Routine iEnumerator, bool overrideIfExists = false,
                             std::function<void(bool)> onFinished = {}) {
    CoroutineController::StartCoroutine(std::move(iEnumerator), overrideIfExists, std::move(onFinished));
  }
  static void StartCoroutine(engine::Routine iEnumerator, const CoroutineController::Key& key,
                             bool overrideIfExists = false, std::function<void(bool)> onFinished = {}) {
    CoroutineController::StartCoroutine(std::move(iEnumerator), key, overrideIfExists, std::move(onFinished));
  }
  static void StartCoroutine(engine::Routine iEnumerator, const char* key, bool overrideIfExists = false,
                             std::function<void(bool)> onFinished = {}) {
    CoroutineController::StartCoroutine(std::move(iEnumerator), key, overrideIfExists, std::move(onFinished));
  }
  static void StopCoroutine(const engine::Routine& iEnumerator) { CoroutineController::StopCoroutine(iEnumerator); }
  // Stops by key; the routine is not looked at.
  static void StopCoroutine(const engine::Routine& /*iEnumerator*/, const std::string& key) {
    CoroutineController::StopCoroutine(key);
  }
};

class ActionExtensions {
 public:
  // Real-time seconds; an existing key is refused.
  static void DoAfterGivenTime(std::function<void()> action, float time,
                               const CoroutineController::Key& key = std::nullopt) {
    CoroutineController::DoAfterGivenTime(time, std::move(action), key, false, true);
  }
};

}  // namespace TovanCoroutine
