/*
 * Supplies the type checks of a stat and the defaults used when a subclass has no bounds or no
 * SetValue of its own.
 */
#include "game/base_stat.h"

namespace ZanStats {

void BaseStat::ValidateType(const StatType& type) const {
  const StatType own = GetStatType();
  if (type == own) return;
  throw InvalidCastException("Invalid cast: the stat holds " + own.Name() + " and was used as " + type.Name());
}

// Nothing is compared here, so even an equal value counts as a change.
bool BaseStat::SetValue(std::any /*value*/) {
  SetIsDirty(true);
  return true;
}

// GetMin and GetMax call this before ValidateType, so GetMin<int> on a bool stat throws
// CustomStatException, not InvalidCastException.
void BaseStat::RequireNumeric() const {
  const StatType own = GetStatType();
  if (!own.IsNumeric()) throw CustomStatException("Given Type: " + own.Name() + " is NOT numerical");
}

std::any BaseStat::GetMinValue() const {
  throw CustomStatException("Given Type: " + GetStatType().Name() + " is NOT numerical");
}

std::any BaseStat::GetMaxValue() const {
  throw CustomStatException("Given Type: " + GetStatType().Name() + " is NOT numerical");
}

}  // namespace ZanStats
