#pragma once
// ParticleSystem: an emitter of short-lived particles (confetti, dust, sparks).
//
// A play runs cycles of `duration` seconds. While it emits, `emissionRate` particles a second come
// out, and each burst puts out its count once per cycle when the cycle's clock reaches its time
// (a burst at 0 in the first step after Play). A looping system starts a new cycle at the end of
// each; one that does not loop stops emitting after one cycle and stops playing when its last
// particle has died. Particles come from the system's position, fly into a cone of `shapeAngle`
// degrees about its up axis at `startSpeed`, fall with `gravityModifier` times 9.81 units/s², and
// each lives `startLifetime` seconds from the step it was born in.
//
// When it moves: once a frame, in the tween phase (see AnimModule), by the frame's scaled time, or
// its real time with useUnscaledTime. A Play during a frame starts the clock in that frame. While
// the component is disabled or its object inactive, nothing moves.
//
// Play, Stop and Clear act on the systems of the children too unless told otherwise (those on
// active objects). playOnAwake plays the system each time it becomes enabled and active.
// Bad settings (not-a-number, negative or zero where that makes no sense) are refused with a
// warning and the old value stays.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/random.h"
#include "platform/resources/field_codec.h"

namespace engine {

struct ParticleBurst {
  float time = 0;  // seconds into the cycle
  int count = 30;
  static void DescribeTemplate(FieldBuilder<ParticleBurst>& f) {
    f.Field("time", &ParticleBurst::time).Field("count", &ParticleBurst::count);
  }
};

struct Particle {
  Vector3 position;  // world space
  Vector3 velocity;  // units per second
  Color color;
  float size = 1;     // world units across
  float age = 0;       // seconds since it was born
  float lifetime = 1;  // seconds it lives
};

enum class ParticleSystemStopBehavior : std::uint8_t {
  StopEmittingAndClear,  // the particles go at once
  StopEmitting,          // the particles live out their lifetimes
};

class ParticleSystem final : public Component {
 public:
  static constexpr float kGravity = 9.81f;  // units per second², down
  // A very short looping cycle under a long frame: cycles past this many in one step are skipped,
  // not emitted, so one step's work stays bounded.
  static constexpr int kMaxCyclesPerStep = 64;

  // ---- settings
  [[nodiscard]] float duration() const { return duration_; }
  void SetDuration(float seconds);  // seconds of a cycle, above 0
  [[nodiscard]] bool looping() const { return looping_; }
  void SetLooping(bool looping) { looping_ = looping; }
  [[nodiscard]] bool playOnAwake() const { return playOnAwake_; }
  void SetPlayOnAwake(bool play) { playOnAwake_ = play; }
  [[nodiscard]] float startLifetime() const { return startLifetime_; }
  void SetStartLifetime(float seconds);  // seconds, above 0
  [[nodiscard]] float startSpeed() const { return startSpeed_; }
  void SetStartSpeed(float unitsPerSecond);  // units per second, any finite number
  [[nodiscard]] float startSize() const { return startSize_; }
  void SetStartSize(float size);  // world units across, 0 or more
  [[nodiscard]] Color startColor() const { return startColor_; }
  void SetStartColor(Color color) { startColor_ = color; }
  [[nodiscard]] float gravityModifier() const { return gravityModifier_; }
  void SetGravityModifier(float modifier);  // times kGravity (units per second²), any finite number
  [[nodiscard]] float shapeAngle() const { return shapeAngle_; }
  void SetShapeAngle(float degrees);  // degrees, 0 to 180
  [[nodiscard]] float emissionRate() const { return emissionRate_; }
  void SetEmissionRate(float perSecond);  // particles per second, 0 or more
  [[nodiscard]] const std::vector<ParticleBurst>& bursts() const { return bursts_; }
  // Kept in time order; a burst at a negative or not-a-number time or with a negative count is
  // dropped with a warning. Bursts later than the duration never fire.
  void SetBursts(std::vector<ParticleBurst> bursts);
  [[nodiscard]] int maxParticles() const { return maxParticles_; }
  void SetMaxParticles(int count);  // 0 or more; particles past it are not born
  [[nodiscard]] bool useUnscaledTime() const { return useUnscaledTime_; }
  void SetUseUnscaledTime(bool unscaled) { useUnscaledTime_ = unscaled; }
  // 0 (the default): a seed drawn from the process random source when the system awakes.
  [[nodiscard]] std::uint32_t randomSeed() const { return randomSeed_; }
  void SetRandomSeed(std::uint32_t seed);

  // ---- control
  // Starts a play at the beginning of a cycle; a system already playing goes on as it was.
  void Play(bool withChildren = true);
  void Stop(bool withChildren = true, ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
  // Removes every particle; a playing system goes on emitting.
  void Clear(bool withChildren = true);

  // From Play until Stop, or, for a system that does not loop, until its cycle is over and its
  // last particle has died.
  [[nodiscard]] bool isPlaying() const { return playing_; }
  [[nodiscard]] bool isEmitting() const { return playing_ && emitting_; }
  [[nodiscard]] bool isStopped() const { return !playing_ && particles_.empty(); }
  [[nodiscard]] int particleCount() const { return static_cast<int>(particles_.size()); }
  // Seconds into the current cycle.
  [[nodiscard]] float time() const { return static_cast<float>(cycleTime_); }
  [[nodiscard]] const std::vector<Particle>& particles() const { return particles_; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AnimModule;

  void PlaySelf();
  void StopSelf(ParticleSystemStopBehavior behavior);
  // One step: ages, moves and removes the particles by particleDt, then moves the cycle's clock
  // by cycleDt and emits for the time it covered.
  void Simulate(double particleDt, double cycleDt);
  void EmitUpTo(double cycleEnd);  // the rate and the bursts due up to cycleEnd in this cycle
  void Emit(int count);
  template <class F>
  void ForEachSystem(bool withChildren, F&& f);
  // Whether `ok`; otherwise a warning that the value is refused.
  [[nodiscard]] bool Accept(float value, bool ok, const char* setting, float current) const;

  float duration_ = 5;
  bool looping_ = true;
  bool playOnAwake_ = true;
  float startLifetime_ = 5;
  float startSpeed_ = 5;
  float startSize_ = 1;
  Color startColor_ = Color::white();
  float gravityModifier_ = 0;
  float shapeAngle_ = 25;
  float emissionRate_ = 10;
  std::vector<ParticleBurst> bursts_;
  int maxParticles_ = 1000;
  bool useUnscaledTime_ = false;
  std::uint32_t randomSeed_ = 0;

  std::vector<Particle> particles_;
  RandomSource random_;
  double cycleTime_ = 0;     // seconds into the current cycle
  double rateCarry_ = 0;     // fraction of a particle owed by the emission rate
  std::size_t nextBurst_ = 0;  // first burst of this cycle not yet emitted
  bool playing_ = false;
  bool emitting_ = false;
  std::int64_t playFrame_ = -1;  // the frame Play was called in, when called during one
  std::size_t moduleSlot_ = static_cast<std::size_t>(-1);
};

}  // namespace engine
