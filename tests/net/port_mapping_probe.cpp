// A small program for scripts/test.d/two-homes: asks the router to forward a port with a
// short lease, as the host does, and keeps the mapping until its standard input closes, so
// the test can see the lease renewed (the router drops a forwarding whose lease runs out)
// and the mapping removed when the program ends.
//
//   port_mapping_probe PORT LEASE_SECONDS [tcp]
//
// Prints the host's line about the outcome once it has settled, then "renewing" and, when
// it ends, "removed". Exit code 0 when the port was mapped, 1 when not, 2 for bad arguments.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "net/port_mapping.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: port_mapping_probe PORT LEASE_SECONDS [tcp]\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int lease = std::atoi(argv[2]);
  if (port < 1 || port > 65535 || lease < 1) {
    std::fprintf(stderr, "port_mapping_probe: bad arguments\n");
    return 2;
  }
  std::mutex mutex;
  std::condition_variable settledCv;
  bool settled = false;
  fd::net::PortMapping::Options options;
  options.port = static_cast<std::uint16_t>(port);
  options.leaseSeconds = static_cast<std::uint32_t>(lease);
  options.tcp = argc == 4 && std::string(argv[3]) == "tcp";
  options.settled = [&](const fd::net::MappingOutcome& outcome) {
    std::printf("%s (tcp %s)\n", fd::net::MappingLine(outcome, options.port).c_str(),
                outcome.tcpMapped ? "mapped" : "not mapped");
    std::fflush(stdout);
    const std::lock_guard lock(mutex);
    settled = true;
    settledCv.notify_all();
  };
  bool mapped = false;
  {
    fd::net::PortMapping mapping(options);
    {
      std::unique_lock lock(mutex);
      settledCv.wait(lock, [&] { return settled; });
    }
    const fd::net::MappingOutcome outcome = mapping.outcome();
    mapped =
        outcome.way == fd::net::MappingWay::kUpnp || outcome.way == fd::net::MappingWay::kNatPmp;
    std::printf("renewing\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
  }
  std::printf("removed\n");
  std::fflush(stdout);
  return mapped ? 0 : 1;
}
