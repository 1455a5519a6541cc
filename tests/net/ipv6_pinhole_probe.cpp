// A small program for scripts/test.d/two-homes: asks the router to open its IPv6 firewall to
// a port with a short lease, as the host does, and keeps the pinhole until its standard
// input closes, so the test can see the lease renewed and the pinhole closed when the
// program ends.
//
//   ipv6_pinhole_probe ADDRESS PORT LEASE_SECONDS
//
// Prints the host's line about the outcome once it has settled, then "renewing" and, when
// it ends, "removed". Exit code 0 when the pinhole opened, 1 when not, 2 for bad arguments.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "net/ipv6_pinhole.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ipv6_pinhole_probe ADDRESS PORT LEASE_SECONDS\n");
    return 2;
  }
  const int port = std::atoi(argv[2]);
  const int lease = std::atoi(argv[3]);
  if (port < 1 || port > 65535 || lease < 1) {
    std::fprintf(stderr, "ipv6_pinhole_probe: bad arguments\n");
    return 2;
  }
  std::mutex mutex;
  std::condition_variable settledCv;
  bool settled = false;
  fd::net::Ipv6Pinhole::Options options;
  options.address = argv[1];
  options.port = static_cast<std::uint16_t>(port);
  options.leaseSeconds = static_cast<std::uint32_t>(lease);
  options.settled = [&](const fd::net::PinholeOutcome& outcome) {
    std::printf("%s\n", fd::net::PinholeLine(outcome, options.address, options.port).c_str());
    std::fflush(stdout);
    const std::lock_guard lock(mutex);
    settled = true;
    settledCv.notify_all();
  };
  bool opened = false;
  {
    fd::net::Ipv6Pinhole pinhole(options);
    {
      std::unique_lock lock(mutex);
      settledCv.wait(lock, [&] { return settled; });
    }
    opened = pinhole.outcome().way == fd::net::PinholeWay::kOpened;
    std::printf("renewing\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
  }
  std::printf("removed\n");
  std::fflush(stdout);
  return opened ? 0 : 1;
}
