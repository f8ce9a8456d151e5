/*
 * Simulates an emitter's particles step by step. Play resets the cycle's clock, the rate's carry
 * and the burst cursor; Simulate then moves the living particles and walks the clock forward,
 * cycle by cycle if the step spans several. EmitUpTo turns the time covered into rate and burst
 * counts, and Emit creates the particles within the limit. OnEnable registers the system with
 * AnimModule and OnDisable takes it out. playing_ and emitting_ are separate because a system that
 * does not loop plays on until its last particle has died.
 */
#include "platform/anim/particle_system.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>
#include <utility>

#include "platform/anim/anim_module.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/transform.h"
#include "platform/core/world.h"

namespace engine {
namespace {

// Ages add up in floats; a particle due to die at the end of a step must not outlive it.
constexpr float kAgeSlack = 1e-4f;
// Burst times and the duration are floats, the cycle's clock a double: a burst due at the end of
// a step fires in that step.
constexpr double kTimeSlack = 1e-6;

}  // namespace

// ---- settings --------------------------------------------------------------------------------

bool ParticleSystem::Accept(float value, bool ok, const char* setting, float current) const {
  if (ok) return true;
  std::ostringstream text;
  text << "ParticleSystem '" << name() << "': the " << setting << " " << value << " is refused; it stays " << current;
  Log::Warning(text.str());
  return false;
}

void ParticleSystem::SetDuration(float seconds) {
  if (Accept(seconds, std::isfinite(seconds) && seconds > 0, "duration", duration_)) duration_ = seconds;
}

void ParticleSystem::SetStartLifetime(float seconds) {
  if (Accept(seconds, std::isfinite(seconds) && seconds > 0, "start lifetime", startLifetime_)) startLifetime_ = seconds;
}

void ParticleSystem::SetStartSpeed(float unitsPerSecond) {
  if (Accept(unitsPerSecond, std::isfinite(unitsPerSecond), "start speed", startSpeed_)) startSpeed_ = unitsPerSecond;
}

void ParticleSystem::SetStartSize(float size) {
  if (Accept(size, std::isfinite(size) && size >= 0, "start size", startSize_)) startSize_ = size;
}

void ParticleSystem::SetGravityModifier(float modifier) {
  if (Accept(modifier, std::isfinite(modifier), "gravity modifier", gravityModifier_)) gravityModifier_ = modifier;
}

void ParticleSystem::SetShapeAngle(float degrees) {
  // Not-a-number fails both comparisons, so it is refused without a separate test.
  if (Accept(degrees, degrees >= 0 && degrees <= 180, "shape angle", shapeAngle_)) shapeAngle_ = degrees;
}

void ParticleSystem::SetEmissionRate(float perSecond) {
  if (Accept(perSecond, std::isfinite(perSecond) && perSecond >= 0, "emission rate", emissionRate_))
    emissionRate_ = perSecond;
}

void ParticleSystem::SetMaxParticles(int count) {
  if (Accept(static_cast<float>(count), count >= 0, "particle limit", static_cast<float>(maxParticles_)))
    maxParticles_ = count;
}

void ParticleSystem::SetBursts(std::vector<ParticleBurst> bursts) {
  bursts_.clear();
  for (const ParticleBurst& b : bursts) {
    if (!(std::isfinite(b.time) && b.time >= 0) || b.count < 0) {
      std::ostringstream text;
      text << "ParticleSystem '" << name() << "': a burst of " << b.count << " at " << b.time
           << " s is refused; it is left out";
      Log::Warning(text.str());
      continue;
    }
    bursts_.push_back(b);
  }
  // EmitUpTo walks the bursts with a single cursor and stops at the first one not yet due, so they
  // must be in time order; the stable sort keeps bursts of equal time in the order given.
  std::stable_sort(bursts_.begin(), bursts_.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
  // Bursts set in mid-cycle do not fire for time already past: with the clock at 2 s and bursts at
  // 1 s and 3 s, the cursor starts at the second.
  nextBurst_ = 0;
  while (nextBurst_ < bursts_.size() && bursts_[nextBurst_].time < cycleTime_) ++nextBurst_;
}

void ParticleSystem::SetRandomSeed(std::uint32_t seed) {
  randomSeed_ = seed;
  // A nonzero seed restarts the sequence at once; zero leaves the generator running as it is and
  // matters only when Awake picks a seed.
  if (seed != 0) random_.Seed(seed);
}

// ---- control ---------------------------------------------------------------------------------

template <class F>
void ParticleSystem::ForEachSystem(bool withChildren, F&& f) {
  f(*this);
  if (!withChildren) return;
  // The search can return this system too, which has already had its turn.
  for (ParticleSystem* ps : gameObject().GetComponentsInChildren<ParticleSystem>())
    if (ps != this) f(*ps);
}

void ParticleSystem::Play(bool withChildren) {
  ForEachSystem(withChildren, [](ParticleSystem& ps) { ps.PlaySelf(); });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
  ForEachSystem(withChildren, [behavior](ParticleSystem& ps) { ps.StopSelf(behavior); });
}

void ParticleSystem::Clear(bool withChildren) {
  ForEachSystem(withChildren, [](ParticleSystem& ps) { ps.particles_.clear(); });
}

void ParticleSystem::PlaySelf() {
  // A system that has finished emitting but still has live particles counts as playing, so Play
  // does not restart it.
  if (playing_) return;
  playing_ = true;
  emitting_ = true;
  cycleTime_ = 0;
  rateCarry_ = 0;
  nextBurst_ = 0;
  World& w = world();
  playFrame_ = w.InFrame() ? w.time().FrameCount() : -1;
}

void ParticleSystem::StopSelf(ParticleSystemStopBehavior behavior) {
  playing_ = false;
  emitting_ = false;
  if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) particles_.clear();
}

// ---- lifecycle -------------------------------------------------------------------------------

void ParticleSystem::Awake() { random_.Seed(randomSeed_ != 0 ? randomSeed_ : Random::Source().NextUInt()); }

void ParticleSystem::OnEnable() {
  AnimModule::Add(world().Module<AnimModule>().particleSystems_, *this);
  // OnDisable leaves the play state and the particles alone, so a system disabled while playing
  // resumes where it froze; PlaySelf then returns early.
  if (playOnAwake_) PlaySelf();
}

void ParticleSystem::OnDisable() {
  if (auto* module = world().FindModule<AnimModule>()) AnimModule::Remove(module->particleSystems_, *this);
}

// ---- simulation ------------------------------------------------------------------------------

void ParticleSystem::Simulate(double particleDt, double cycleDt) {
  const float dt = static_cast<float>(particleDt);
  const Vector3 fall = Vector3::down() * (kGravity * gravityModifier_ * dt);
  // Ageing comes before emission, so particles born in this step keep age 0 until the next one.
  // Velocity is updated before position, so gravity already affects the move of the same step.
  std::erase_if(particles_, [&](Particle& p) {
    p.age += dt;
    if (p.age + kAgeSlack >= p.lifetime) return true;
    p.velocity += fall;
    p.position += p.velocity * dt;
    return false;
  });

  if (playing_ && emitting_) {
    double end = cycleTime_ + cycleDt;
    for (int cycles = 0;; ++cycles) {
      // With a duration of 5, a clock at 4.9 and a step of 0.3, the end is 5.2: the cycle is
      // emitted up to 5, then the next one runs from 0 to 0.2.
      if (end + kTimeSlack < duration_) {
        EmitUpTo(end);
        break;
      }
      EmitUpTo(duration_);
      if (!looping_) {
        emitting_ = false;
        break;
      }
      end -= duration_;
      cycleTime_ = 0;
      nextBurst_ = 0;
      // After 64 full cycles in one step the rest is skipped: the clock lands where the remaining
      // time falls within a cycle, and the cursor passes the bursts before that point so they do
      // not fire late.
      if (cycles + 1 >= kMaxCyclesPerStep) {
        cycleTime_ = std::fmod(std::max(end, 0.0), static_cast<double>(duration_));
        while (nextBurst_ < bursts_.size() && bursts_[nextBurst_].time <= cycleTime_) ++nextBurst_;
        break;
      }
    }
  }
  // Checked after emission, so particles born in the closing step keep the system playing.
  if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::EmitUpTo(double cycleEnd) {
  // The end can lie behind the clock when the duration was shortened in mid-cycle, or just below
  // zero after a wrap within the slack; without this the rate would owe a negative amount.
  if (cycleEnd < cycleTime_) cycleEnd = cycleTime_;
  // The fraction carries over between steps: at 10 a second and steps of 0.016 s, the carry grows
  // by 0.16 and the seventh step reaches 1.12, which emits one and keeps 0.12.
  rateCarry_ += static_cast<double>(emissionRate_) * (cycleEnd - cycleTime_);
  const double owed = std::floor(rateCarry_);
  rateCarry_ -= owed;
  // Converting a double beyond the range of int is undefined, hence the cap; Emit trims the count
  // further.
  Emit(owed >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(owed));
  while (nextBurst_ < bursts_.size() && bursts_[nextBurst_].time <= cycleEnd + kTimeSlack)
    Emit(bursts_[nextBurst_++].count);
  cycleTime_ = cycleEnd;
}

void ParticleSystem::Emit(int count) {
  // Room is negative when the limit was lowered below the living count; those particles stay and
  // none are born. Particles that do not fit are dropped, not owed for later.
  const int room = maxParticles_ - particleCount();
  count = std::min(count, room);
  if (count <= 0) return;
  const Vector3 origin = transform().position();
  const Quaternion rotation = transform().rotation();
  // An angle of 0 gives a cosine of 1, so every particle flies along the up axis; 180 gives -1,
  // which covers the whole sphere.
  const float cosMax = std::cos(shapeAngle_ * Mathf::Deg2Rad);
  for (int i = 0; i < count; ++i) {
    // Uniform over the cone's cap: the cosine of the polar angle is uniform.
    const float cosT = random_.Range(cosMax, 1.0f);
    // Rounding could push the difference slightly below zero, and the square root would then give
    // not-a-number.
    const float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
    const float azimuth = random_.Range(0.0f, 2.0f * Mathf::PI);
    const Vector3 direction = rotation * Vector3(sinT * std::cos(azimuth), cosT, sinT * std::sin(azimuth));
    particles_.push_back({origin, direction * startSpeed_, startColor_, startSize_, 0.0f, startLifetime_});
  }
}

}  // namespace engine
