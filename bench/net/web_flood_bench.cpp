// A ping flood on the host's WebSockets, against the real host program on loopback: 16
// sockets from one address send 125-byte pings as fast as they can for 5 s and never read,
// first without any code, then each having proved the watch code (so that none is closed
// for want of a proof). A native guest plays beside them over UDP. Prints "name value"
// lines: the host's growth in resident memory over each flood (its peak against its size
// before, MB), the guest's longest wait for a datagram from the host during the floods (ms;
// the host pings four times a second), and whether the guest was still in the match after
// them (1 or 0). It asserts nothing.
//
// Usage: web_flood_bench HEADLESS_PROGRAM

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/guest_link.h"
#include "net/host_link.h"
#include "net/join_code.h"
#include "net/raw_web_client.h"
#include "net/spawn.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kCode = "7K3F-Q9XM";
const std::string kWatchCode = "V6TY-FT62";
constexpr int kSockets = 16;
constexpr auto kFloodFor = std::chrono::seconds(5);

// A field of /proc/PID/status in kB (VmRSS, VmHWM), or 0.
long StatusKb(int pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0)
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return 0;
}

// Clears the peak, so that the next VmHWM is this flood's own.
void ResetPeak(int pid) {
  std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

std::atomic<long> watching{0};  // flooding sockets that proved the watch code

// One flooding socket: opened (and, when asked, joined as a watcher), then pinging.
void Flood(std::uint16_t port, bool watch, const std::atomic<bool>& stop) {
  fd::test::Upgrade upgrade;
  upgrade.smallBuffer = true;
  fd::test::RawSocket socket(port, upgrade);
  if (socket.status() != 101) return;
  if (watch) {
    fd::test::SocketGuest watcher(socket, *fd::net::ParseJoinCode(kWatchCode),
                                  fd::net::Role::kWatcher);
    watcher.ServeUntil(
        [&] { return watcher.session.phase() != fd::net::GuestSession::Phase::kJoining; });
    if (watcher.session.phase() == fd::net::GuestSession::Phase::kIn) ++watching;
  }
  std::string burst;
  for (int i = 0; i < 100; ++i) {
    burst += fd::test::RawSocket::EncodeFrame(std::string(125, 'p'), 0x9);
  }
  while (!stop) socket.SendBytes(burst);  // returns at once once the host has closed it
}

// One flood against a host of its own, with a guest joined to it; prints its figures.
void RunCase(const std::string& program, bool watch) {
  const std::string name = watch ? "watching" : "nocode";
  const fs::path dir = fs::temp_directory_path() /
                       ("fd-web-flood-" + std::to_string(Clock::now().time_since_epoch().count()));
  fs::create_directories(dir / "guest");
  for (const char* file : {"guest.html", "guest.js", "guest.wasm"}) {
    std::ofstream(dir / "guest" / file) << file;
  }
  setenv("FD_GUEST_PAGE", (dir / "guest").c_str(), 1);
  const std::uint16_t port = fd::test::FreeUdpPort();
  const pid_t host =
      fd::test::Launch(program,
                       {"--host", std::to_string(port), "--bind", "127.0.0.1", "--code", kCode,
                        "--watch-code", kWatchCode, "--realtime", "--max-seconds", "120"},
                       dir / "out.txt", dir / "err.txt");

  // The guest, served on a thread of its own; the longest wait for the host while flooded.
  fd::net::GuestLink guest(
      {"127.0.0.1", port, *fd::net::ParseJoinCode(kCode), fd::net::Role::kGuest});
  std::atomic<bool> done{false};
  std::atomic<bool> flooding{false};
  std::atomic<long> longestGapMs{0};
  std::thread serving([&] {
    std::uint64_t heard = 0;
    Clock::time_point heardAt = Clock::now();
    while (!done) {
      guest.Serve(fd::net::SteadyMicros());
      guest.WaitForDatagram(10'000);
      const Clock::time_point now = Clock::now();
      if (guest.session().bytesIn() != heard) {
        heard = guest.session().bytesIn();
        heardAt = now;
      }
      const long gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - heardAt).count();
      if (flooding && gap > longestGapMs) longestGapMs = gap;
    }
  });
  const Clock::time_point joinBy = Clock::now() + std::chrono::seconds(30);
  while (guest.phase() != fd::net::GuestLink::Phase::kIn && Clock::now() < joinBy) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  const long before = StatusKb(host, "VmRSS");
  ResetPeak(host);
  std::atomic<bool> stop{false};
  flooding = true;
  watching = 0;
  std::vector<std::thread> floods;
  for (int i = 0; i < kSockets; ++i) floods.emplace_back([&] { Flood(port, watch, stop); });
  std::this_thread::sleep_for(kFloodFor);
  const long peak = StatusKb(host, "VmHWM");
  stop = true;
  for (std::thread& t : floods) t.join();
  flooding = false;
  std::printf("web_flood_%s_growth_mb %.1f\n", name.c_str(),
              static_cast<double>(peak - before) / 1024.0);
  if (watch) std::printf("web_flood_%s_watchers %ld\n", name.c_str(), watching.load());
  std::printf("web_flood_%s_guest_gap_ms %ld\n", name.c_str(), longestGapMs.load());
  std::printf("web_flood_%s_guest_in %d\n", name.c_str(),
              guest.phase() == fd::net::GuestLink::Phase::kIn ? 1 : 0);
  done = true;
  serving.join();
  fd::test::Kill(host);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_flood_bench HEADLESS_PROGRAM\n");
    return 2;
  }
  RunCase(argv[1], false);
  RunCase(argv[1], true);
  return 0;
}
