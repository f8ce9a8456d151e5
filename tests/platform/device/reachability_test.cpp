// Desktop reachability: which interfaces count as a way out, and the live detector.

#include "platform/device/reachability.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <vector>

#include "platform/device/application.h"
#include "platform/device/headless_backend.h"

namespace {

using engine::NetworkReachability;

// A made-up interface list, linked like the one getifaddrs returns.
class InterfaceList {
 public:
  // None leaves the address pointer null, Packet gives a link-layer address, and V4 and V6 give an
  // IP address of that family.
  enum class Address { None, Packet, V4, V6 };

  // Only records the entry and returns the list for chaining; the linking waits for Head. The name
  // is kept as a bare pointer, so it must outlive the list, as the string literals used here do.
  InterfaceList& Add(const char* name, unsigned flags, Address address) {
    Entry& e = entries_.emplace_back();
    e.name = name;
    e.flags = flags;
    e.address = address;
    return *this;
  }

  // Fills in and links the nodes on each call, because they point into entries_. Growing the
  // vector moves the entries, and copying a list, as the case table does, would leave the copy
  // pointing at the original. So call this after the last Add, on the list that will be read, and
  // use the result only while that list is alive and unchanged.
  const ifaddrs* Head() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      // Clears what an earlier call left, and gives the None case its null address.
      e.node = {};
      // ifa_name is a plain char*, hence the cast; the name may be a literal, so nothing may write
      // through it.
      e.node.ifa_name = const_cast<char*>(e.name);
      e.node.ifa_flags = e.flags;
      // The last entry gets null, which ends the list for the reader.
      e.node.ifa_next = i + 1 < entries_.size() ? &entries_[i + 1].node : nullptr;
      switch (e.address) {
        case Address::None:
          break;
        case Address::Packet:
          e.storage.ss_family = AF_PACKET;
          e.node.ifa_addr = reinterpret_cast<sockaddr*>(&e.storage);
          break;
        case Address::V4: {
          // sockaddr_storage is large enough and suitably aligned for either IP family, so one
          // buffer per entry serves all the kinds.
          auto* v4 = reinterpret_cast<sockaddr_in*>(&e.storage);
          v4->sin_family = AF_INET;
          inet_pton(AF_INET, "192.168.1.20", &v4->sin_addr);
          e.node.ifa_addr = reinterpret_cast<sockaddr*>(v4);
          break;
        }
        case Address::V6: {
          auto* v6 = reinterpret_cast<sockaddr_in6*>(&e.storage);
          v6->sin6_family = AF_INET6;
          inet_pton(AF_INET6, "2001:db8::20", &v6->sin6_addr);
          e.node.ifa_addr = reinterpret_cast<sockaddr*>(v6);
          break;
        }
      }
    }
    // An empty list is a null head, which is what the "no interfaces" case passes on.
    return entries_.empty() ? nullptr : &entries_.front().node;
  }

 private:
  struct Entry {
    const char* name;
    unsigned flags;
    Address address;
    sockaddr_storage storage{};
    ifaddrs node{};
  };
  std::vector<Entry> entries_;
};

// Both flags are needed for an interface to count. The cases that give only one of them expect
// NotReachable.
constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

TEST(Reachability, OnlyALiveNonLoopbackAddressCounts) {
  using A = InterfaceList::Address;
  struct Case {
    const char* what;
    InterfaceList list;
    NetworkReachability expected;
  };
  // Each case before "IPv4" fails for one reason: loopback, a missing flag, or no IP address. The
  // last case puts such entries first: lo is loopback, the first eth0 has only a link-layer
  // address, the second is not running, and wlan0 then counts. A scan that stopped at the first
  // unfit entry would get it wrong.
  Case cases[] = {
      {"no interfaces", InterfaceList(), NetworkReachability::NotReachable},
      {"loopback only", InterfaceList().Add("lo", kUp | IFF_LOOPBACK, A::V4).Add("lo", kUp | IFF_LOOPBACK, A::V6),
       NetworkReachability::NotReachable},
      {"up but not running (no cable)", InterfaceList().Add("eth0", IFF_UP, A::V4), NetworkReachability::NotReachable},
      {"running but down", InterfaceList().Add("eth0", IFF_RUNNING, A::V4), NetworkReachability::NotReachable},
      {"link layer only, no address yet", InterfaceList().Add("eth0", kUp, A::Packet),
       NetworkReachability::NotReachable},
      {"no address at all", InterfaceList().Add("tun0", kUp, A::None), NetworkReachability::NotReachable},
      {"IPv4", InterfaceList().Add("eth0", kUp, A::V4), NetworkReachability::ReachableViaLocalAreaNetwork},
      {"IPv6 only", InterfaceList().Add("wlan0", kUp, A::V6), NetworkReachability::ReachableViaLocalAreaNetwork},
      {"a usable one after several that are not",
       InterfaceList()
           .Add("lo", kUp | IFF_LOOPBACK, A::V4)
           .Add("eth0", kUp, A::Packet)
           .Add("eth0", IFF_UP, A::V4)
           .Add("wlan0", kUp, A::V6),
       NetworkReachability::ReachableViaLocalAreaNetwork},
  };
  // Taken by non-const reference because Head writes the links into the list, and so that no copy
  // is made.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(engine::ReachabilityFromInterfaces(c.list.Head()), c.expected);
  }
}

// The machine running the tests may or may not have a network; either answer is fine, but a
// desktop never reports a carrier network.
TEST(Reachability, DesktopDetectorGivesALanOrNoAnswer) {
  const NetworkReachability detected = engine::Application::DetectDesktopReachability();
  EXPECT_TRUE(detected == NetworkReachability::NotReachable ||
              detected == NetworkReachability::ReachableViaLocalAreaNetwork)
      << static_cast<int>(detected);

  // The headless backend asks the detector.
  engine::InstallPlatformBackend(engine::HeadlessBackend());
  // The answer is kept and the platform reset before the comparison. This test has no fixture to
  // clean up after it, so the headless backend would otherwise stay installed for the tests that
  // follow.
  const NetworkReachability viaApplication = engine::Application::internetReachability();
  engine::ResetPlatformForTesting();
  EXPECT_EQ(viaApplication, detected);
}

}  // namespace
