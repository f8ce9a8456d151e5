#pragma once
// Easing curves. Each maps the time of one loop of a tween, 0 to 1, to its progress: 0 at 0 and
// exactly 1 at 1; Back and Elastic overshoot in between. Formulas, with t the time:
//   Sine     In 1 - cos(t·π/2)      Out sin(t·π/2)      InOut (1 - cos(π·t)) / 2
//   Quad..Quint (power p = 2..5)
//            In t^p                 Out 1 - (1 - t)^p    InOut 2^(p-1)·t^p below 1/2, else 1 - 2^(p-1)·(1 - t)^p
//   Expo     In 2^(10(t - 1))       Out 1 - 2^(-10t)     InOut 2^(20t - 10)/2, else 1 - 2^(10 - 20t)/2
//   Circ     In 1 - √(1 - t²)       Out √(1 - (t - 1)²)  InOut halves of In and Out, as for Quad
//   Back (overshoot s, default 1.70158)
//            In t²((s + 1)t - s)    Out u²((s + 1)u + s) + 1 with u = t - 1
//            InOut halves of In and Out with s·1.525
//   Elastic (amplitude a, default 1; period p, default 0.3, 0.45 for InOut). An amplitude below 1
//            is taken as 1 with a phase of p/4, else the phase is s = p/(2π)·asin(1/a).
//            In -a·2^(10u)·sin((u - s)·2π/p) with u = t - 1     Out a·2^(-10t)·sin((t - s)·2π/p) + 1
//            InOut the same two on u = 2t - 1, halved, Out lifted by 1/2
//   Bounce   Out: four parabolas 7.5625·(t - c)² + h that touch 1 at t = 1/2.75, 2/2.75, 2.5/2.75
//            In 1 - Out(1 - t)      InOut halves of In and Out
//   Flash (flashes n, default 2; period q from -1 to 1, default 0):
//            Flash(t) = 1 - (1 + cos(π·k·t))/2 · (1 - q·t) with k = 2n - 1
//            The value arrives at the end n times and swings back towards the start between two
//            arrivals. q = 0 swings all the way back; q > 0 weakens the later swings (q = 1 fades
//            them out by the end); q < 0 strengthens them, past the start (q = -1 doubles the last
//            one). n is rounded to a whole number, at least 1.
//            InFlash(t) = Flash(t²), OutFlash(t) = Flash(t(2 - t)), InOutFlash(t) = Flash(InOutQuad(t)):
//            the same flashes crowding towards the end, the start, or both ends.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

enum class Ease : std::uint8_t {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
  Flash, InFlash, OutFlash, InOutFlash,
};

inline constexpr int kEaseCount = static_cast<int>(Ease::InOutFlash) + 1;
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// The first parameter of an ease: Back's overshoot, Elastic's amplitude, Flash's number of flashes
// (unused by the others). Inline: every WithEase reads both.
[[nodiscard]] constexpr float DefaultOvershoot(Ease ease) {
  switch (ease) {
    case Ease::InBack:
    case Ease::OutBack:
    case Ease::InOutBack: return 1.70158f;
    case Ease::Flash:
    case Ease::InFlash:
    case Ease::OutFlash:
    case Ease::InOutFlash: return 2.0f;
    default: return 1.0f;  // Elastic's amplitude; the others ignore it
  }
}
// The second: Elastic's period as a fraction of the loop's time, Flash's period from -1 to 1.
[[nodiscard]] constexpr float DefaultPeriod(Ease ease) {
  switch (ease) {
    case Ease::InElastic:
    case Ease::OutElastic: return 0.3f;
    case Ease::InOutElastic: return 0.45f;
    default: return 0.0f;
  }
}

// The name as written in templates ("OutBack"); case is ignored when reading one. Unknown names
// give nullopt: the caller decides what to log.
[[nodiscard]] std::optional<Ease> EaseFromName(std::string_view name);
[[nodiscard]] std::string_view EaseName(Ease ease);

namespace ease_detail {

inline constexpr float kPi = 3.14159265358979323846f;

inline float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1.0f / d) return n * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// Fixes the amplitude and period up to what the curve needs and gives its phase.
inline float ElasticPhase(float& amplitude, float& period) {
  if (!(period > 0.0f)) period = 0.3f;
  if (!(amplitude >= 1.0f)) {
    amplitude = 1.0f;
    return period / 4.0f;
  }
  return period / (2.0f * kPi) * std::asin(1.0f / amplitude);
}

inline float Flash(float t, float flashes, float period) {
  const float n = std::fmax(1.0f, std::round(flashes));
  const float q = std::fmin(1.0f, std::fmax(-1.0f, period));
  const float k = 2.0f * n - 1.0f;
  return 1.0f - 0.5f * (1.0f + std::cos(kPi * k * t)) * (1.0f - q * t);
}

// The polynomial curves (Linear to InOutQuint), cheap enough to inline into the update loop.
inline float EasePolynomial(Ease ease, float t) {
  const float u = 1.0f - t;
  switch (ease) {
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2.0f - t);
    case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * u * u;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1.0f - u * u * u;
    case Ease::InOutCubic: return t < 0.5f ? 4.0f * t * t * t : 1.0f - 4.0f * u * u * u;
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: return 1.0f - u * u * u * u;
    case Ease::InOutQuart: return t < 0.5f ? 8.0f * t * t * t * t : 1.0f - 8.0f * u * u * u * u;
    case Ease::InQuint: return t * t * t * t * t;
    case Ease::OutQuint: return 1.0f - u * u * u * u * u;
    case Ease::InOutQuint: return t < 0.5f ? 16.0f * t * t * t * t * t : 1.0f - 16.0f * u * u * u * u * u;
    default: return t;  // Linear
  }
}

inline constexpr bool IsPolynomial(Ease ease) {
  return ease == Ease::Linear || (ease >= Ease::InQuad && ease <= Ease::InOutQuint);
}

// Progress for 0 < t < 1 of any curve; the ends are left to Evaluate.
inline float EaseInside(Ease ease, float t, float p1, float p2) {
  if (IsPolynomial(ease)) return EasePolynomial(ease, t);
  switch (ease) {
    case Ease::InSine: return 1.0f - std::cos(t * kPi * 0.5f);
    case Ease::OutSine: return std::sin(t * kPi * 0.5f);
    case Ease::InOutSine: return 0.5f * (1.0f - std::cos(kPi * t));
    case Ease::InExpo: return std::exp2(10.0f * (t - 1.0f));
    case Ease::OutExpo: return 1.0f - std::exp2(-10.0f * t);
    case Ease::InOutExpo:
      return t < 0.5f ? 0.5f * std::exp2(20.0f * t - 10.0f) : 1.0f - 0.5f * std::exp2(10.0f - 20.0f * t);
    case Ease::InCirc: return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::OutCirc: return std::sqrt(t * (2.0f - t));
    case Ease::InOutCirc: {
      if (t < 0.5f) return 0.5f * (1.0f - std::sqrt(1.0f - 4.0f * t * t));
      const float u = 2.0f - 2.0f * t;
      return 0.5f * (std::sqrt(1.0f - u * u) + 1.0f);
    }
    case Ease::InElastic: {
      float a = p1, p = p2;
      const float s = ElasticPhase(a, p);
      const float u = t - 1.0f;
      return -(a * std::exp2(10.0f * u) * std::sin((u - s) * 2.0f * kPi / p));
    }
    case Ease::OutElastic: {
      float a = p1, p = p2;
      const float s = ElasticPhase(a, p);
      return a * std::exp2(-10.0f * t) * std::sin((t - s) * 2.0f * kPi / p) + 1.0f;
    }
    case Ease::InOutElastic: {
      float a = p1, p = p2;
      const float s = ElasticPhase(a, p);
      const float u = 2.0f * t - 1.0f;
      const float wave = std::sin((u - s) * 2.0f * kPi / p);
      if (u < 0.0f) return -0.5f * a * std::exp2(10.0f * u) * wave;
      return 0.5f * a * std::exp2(-10.0f * u) * wave + 1.0f;
    }
    case Ease::InBack: return t * t * ((p1 + 1.0f) * t - p1);
    case Ease::OutBack: {
      const float u = t - 1.0f;
      return u * u * ((p1 + 1.0f) * u + p1) + 1.0f;
    }
    case Ease::InOutBack: {
      const float s = p1 * 1.525f;
      if (t < 0.5f) {
        const float u = 2.0f * t;
        return 0.5f * (u * u * ((s + 1.0f) * u - s));
      }
      const float u = 2.0f * t - 2.0f;
      return 0.5f * (u * u * ((s + 1.0f) * u + s) + 2.0f);
    }
    case Ease::InBounce: return 1.0f - OutBounce(1.0f - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce:
      return t < 0.5f ? 0.5f * (1.0f - OutBounce(1.0f - 2.0f * t)) : 0.5f * (1.0f + OutBounce(2.0f * t - 1.0f));
    case Ease::Flash: return Flash(t, p1, p2);
    case Ease::InFlash: return Flash(t * t, p1, p2);
    case Ease::OutFlash: return Flash(t * (2.0f - t), p1, p2);
    case Ease::InOutFlash: return Flash(EasePolynomial(Ease::InOutQuad, t), p1, p2);
    default: return t;
  }
}

}  // namespace ease_detail

// Progress at time t of one loop, t being the fraction of the loop's seconds gone by; t at or
// below 0 gives 0, at or above 1 gives 1 (so a tween always lands exactly on its ends).
[[nodiscard]] inline float Evaluate(Ease ease, float t, float overshoot, float period) {
  if (!(t > 0.0f)) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  return ease_detail::EaseInside(ease, t, overshoot, period);
}
[[nodiscard]] inline float Evaluate(Ease ease, float t) {
  return Evaluate(ease, t, DefaultOvershoot(ease), DefaultPeriod(ease));
}

}  // namespace engine
