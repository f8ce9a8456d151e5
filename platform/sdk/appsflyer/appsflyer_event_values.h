#pragma once
// The values of an in-app event: string keys and string values, kept in the order they were
// given, because that order is part of what a person reading the events file sees (and what the
// service would receive).

#include <string>
#include <utility>
#include <vector>

namespace appsflyer {

using EventValues = std::vector<std::pair<std::string, std::string>>;

}  // namespace appsflyer
