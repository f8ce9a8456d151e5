#pragma once
// The date texts of the client's stored dates: written as a British long date ("17 December
// 2025", the time of day dropped), read back from that form or any other date text the platform
// reads (general and ISO forms).

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/date_time.h"

namespace TovanGM {

[[nodiscard]] std::string FormatLongDate(const engine::DateTime& date);
// Nullopt for text that is no date.
[[nodiscard]] std::optional<engine::DateTime> ParseDateText(std::string_view text);

}  // namespace TovanGM
