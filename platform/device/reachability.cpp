#include "platform/device/reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "platform/device/application.h"

namespace engine {

NetworkReachability ReachabilityFromInterfaces(const ifaddrs* interfaces) {
  constexpr unsigned kWanted = IFF_UP | IFF_RUNNING;
  for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
    if ((i->ifa_flags & kWanted) != kWanted || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    // Link-layer entries (AF_PACKET) come up before any address is assigned; they do not count.
    if (i->ifa_addr == nullptr) continue;
    const int family = i->ifa_addr->sa_family;
    if (family == AF_INET || family == AF_INET6) return NetworkReachability::ReachableViaLocalAreaNetwork;
  }
  // A desktop has no carrier network, so that value never comes from here.
  return NetworkReachability::NotReachable;
}

NetworkReachability Application::DetectDesktopReachability() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return NetworkReachability::NotReachable;
  const NetworkReachability result = ReachabilityFromInterfaces(interfaces);
  freeifaddrs(interfaces);
  return result;
}

}  // namespace engine
