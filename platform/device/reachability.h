#pragma once
// How the device can reach the internet, in the terms a phone reports it.

struct ifaddrs;

namespace engine {

enum class NetworkReachability {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,
};

// The desktop reading of an interface list (as from getifaddrs): reachable over the local
// network when any interface is up, running, not loopback and has an IPv4 or IPv6 address.
// Split from the system call so the rules can be checked against made-up interfaces.
[[nodiscard]] NetworkReachability ReachabilityFromInterfaces(const ifaddrs* interfaces);

}  // namespace engine
