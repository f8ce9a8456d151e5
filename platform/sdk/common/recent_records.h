#pragma once
// What a stand-in keeps in memory of what it was given (events, requests) for tests and for a
// person reading along: the recent ones, so a game that runs for hours does not grow with them.
// The oldest are dropped in halves (amortised constant time per record); at least
// kRecentRecords of the newest are always there. The stand-ins' files keep everything.
//
//   sdk::KeepRecent(state.events, std::move(record));

#include <cstddef>
#include <utility>
#include <vector>

namespace sdk {

inline constexpr std::size_t kRecentRecords = 200;

template <class T>
void KeepRecent(std::vector<T>& records, T record) {
  if (records.size() >= 2 * kRecentRecords)
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(records.size() - kRecentRecords));
  records.push_back(std::move(record));
}

}  // namespace sdk
