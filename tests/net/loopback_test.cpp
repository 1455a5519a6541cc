// Whole programs on loopback: a headless host, a guest and a watcher play a match on
// 127.0.0.1 (the watcher over ::1 where the host has IPv6), the guest reacting to what it
// sees rather than to the clock. The guest's and the watcher's last pictures are the host's
// byte for byte, each says how the host ended the match, and the host's record of the keys
// replays alone to the same state and picture. Then the failures a peer must report in one
// line and exit code 1, and the options that make no sense alone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "app/program_rig.h"
#include "net/spawn.h"

namespace fd {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Headless() {
  const char* path = std::getenv("FD_HEADLESS");
  return path == nullptr ? std::string("forestduel-headless") : std::string(path);
}

fs::path Script(const std::string& name) {
  return fs::path(FD_SOURCE_DIR) / "tests/net/scripts" / name;
}

// Waits until the host's output has its first line (it is bound and serving) and returns
// it; empty after a generous bound.
std::string HostLine(const fs::path& out) {
  for (int i = 0; i < 3000; ++i) {
    const std::vector<std::string> lines = test::ReadLines(out);
    if (lines.size() >= 3) return lines[0];
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

TEST(Loopback, HostedJoinedAndWatchedMatchShowsTheSamePicturesAndReplays) {
  const fs::path dir = test::MakeScratchDir("loopback");
  const std::string port = std::to_string(test::FreeUdpPort());
  const std::string code = "7K3F-Q9XM";
  test::Spawned host(
      Headless(),
      {"--host", port, "--code", code, "--watch-code", "WWWW-1234", "--realtime", "--key-ms", "30",
       "--max-seconds", "300", "--keys", Script("host-briefing.json").string(), "--png",
       (dir / "host.png").string(), "--state", (dir / "host.json").string(), "--record",
       (dir / "record.json").string()},
      dir / "host.out", dir / "host.err");
  const std::string first = HostLine(dir / "host.out");
  ASSERT_FALSE(first.empty()) << test::ReadFile(dir / "host.err");
  // Where the host listens on IPv6 as well, the watcher comes that way.
  const std::string at =
      first.find("IPv6") != std::string::npos ? "[::1]:" + port : "127.0.0.1:" + port;
  test::Spawned watcher(
      Headless(),
      {"--watch", at, "--code", "wwww-1234", "--png", (dir / "watcher.png").string(), "--state",
       (dir / "watcher.json").string()},
      dir / "watcher.out", dir / "watcher.err");
  // The guest walks into line with its script, then fires and reloads, reading its
  // ammunition from the pictures, until the host says the match is over.
  test::Spawned guest(Headless(),
                      {"--join", "127.0.0.1:" + port, "--code", code, "--key-ms", "30", "--keys",
                       Script("guest-approach.json").string(), "--fire-until-over", "--png",
                       (dir / "guest.png").string(), "--state", (dir / "guest.json").string()},
                      dir / "guest.out", dir / "guest.err");
  ASSERT_EQ(host.Wait(400s), 0) << test::ReadFile(dir / "host.err");
  ASSERT_EQ(guest.Wait(60s), 0) << test::ReadFile(dir / "guest.err");
  ASSERT_EQ(watcher.Wait(60s), 0) << test::ReadFile(dir / "watcher.err");

  const std::vector<std::string> lines = test::ReadLines(dir / "host.out");
  // Then the browser's links when the guest page is found, or one line saying it is not.
  ASSERT_GE(lines.size(), 4U) << test::ReadFile(dir / "host.out");
  EXPECT_TRUE(lines[3].find("web browser: http://") != std::string::npos ||
              lines[3].find("browsers cannot join") != std::string::npos)
      << lines[3];
  EXPECT_NE(lines[1].find(Headless() + " --join "), std::string::npos)
      << "the join line names the program as it was started: " << lines[1];
  EXPECT_NE(lines[1].find("--code " + code), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("--watch "), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("--code WWWW-1234"), std::string::npos) << lines[2];
  const auto state = nlohmann::json::parse(test::ReadFile(dir / "host.json"));
  EXPECT_EQ(state["phase"], "ended") << "the guest's shots win the match and it ends";
  EXPECT_EQ(state["loser"], 1);
  for (const char* peer : {"guest.out", "watcher.out"}) {
    const std::vector<std::string> said = test::ReadLines(dir / peer);
    ASSERT_EQ(said.size(), 1U) << peer << ": " << test::ReadFile(dir / peer);
    EXPECT_NE(said[0].find("the host ended the match: player 2 won"), std::string::npos) << said[0];
  }
  const std::string hostPng = test::ReadFile(dir / "host.png");
  ASSERT_FALSE(hostPng.empty());
  EXPECT_EQ(test::ReadFile(dir / "guest.png"), hostPng);
  EXPECT_EQ(test::ReadFile(dir / "watcher.png"), hostPng);
  for (const char* peer : {"guest.json", "watcher.json"}) {
    const auto known = nlohmann::json::parse(test::ReadFile(dir / peer));
    EXPECT_GT(known["pictures"].get<int>(), 10) << peer;
    EXPECT_GT(known["bytesIn"].get<int>(), 0) << peer;
  }

  // The record alone, on the ordinary runner.
  ASSERT_EQ(
      test::RunProgram(Headless(),
                       {"--keys", (dir / "record.json").string(), "--png",
                        (dir / "replay.png").string(), "--state", (dir / "replay.json").string()},
                       "", dir / "replay.err"),
      0)
      << test::ReadFile(dir / "replay.err");
  EXPECT_EQ(test::ReadFile(dir / "replay.json"), test::ReadFile(dir / "host.json"));
  EXPECT_EQ(test::ReadFile(dir / "replay.png"), hostPng);
  // And as a replay, its clock and times with it.
  ASSERT_EQ(
      test::RunProgram(Headless(),
                       {"--replay", (dir / "record.json").string(), "--png",
                        (dir / "watched.png").string(), "--state", (dir / "watched.json").string()},
                       "", dir / "watched.err"),
      0)
      << test::ReadFile(dir / "watched.err");
  EXPECT_EQ(test::ReadFile(dir / "watched.json"), test::ReadFile(dir / "host.json"));
  EXPECT_EQ(test::ReadFile(dir / "watched.png"), hostPng);
  fs::remove_all(dir);
}

TEST(Loopback, PeersThatCannotPlaySayWhyInOneLine) {
  const fs::path dir = test::MakeScratchDir("loopback-errors");
  const std::string port = std::to_string(test::FreeUdpPort());
  const std::string at = "127.0.0.1:" + port;
  test::Spawned host(
      Headless(),
      {"--host", port, "--bind", "127.0.0.1", "--code", "7K3F-Q9XM", "--watch-code", "WWWW-1234",
       "--realtime", "--max-seconds", "30", "--keys", Script("host-briefing.json").string()},
      dir / "host.out", dir / "host.err");
  ASSERT_EQ(HostLine(dir / "host.out"), "hosting on 127.0.0.1, UDP port " + port)
      << test::ReadFile(dir / "host.err");
  test::Spawned guest(Headless(), {"--join", at, "--code", "7K3F-Q9XM"}, dir / "guest.out",
                      dir / "guest.err");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  std::vector<Case> cases = {
      {"a wrong code", {"--watch", at, "--code", "7K3F-Q9XN"}, 1, "refused the code"},
      {"the watch code to play", {"--join", at, "--code", "WWWW-1234"}, 1, "refused the code"},
      {"a second guest", {"--join", at, "--code", "7K3F-Q9XM"}, 1, "already plays as player 2"},
      {"a port taken", {"--host", port, "--bind", "127.0.0.1"}, 1, "cannot listen"},
      {"--bind alone", {"--bind", "127.0.0.1"}, 2, "--bind goes with --host"},
      {"--watch-code alone",
       {"--join", at, "--watch-code", "WWWW-1234", "--code", "7K3F-Q9XM"},
       2,
       "--watch-code goes with --host"},
  };
#ifndef _WIN32
  // Wine lets a socket bind an address the machine does not have, so there the host would
  // run on; a real system refuses it.
  cases.push_back(
      {"an address not ours", {"--host", "0", "--bind", "192.0.2.1"}, 1, "cannot listen"});
#endif
  for (const Case& c : cases) {
    const fs::path err = dir / "case.err";
    test::Spawned run(Headless(), c.args, dir / "case.out", err);
    EXPECT_EQ(run.Wait(30s), c.exitCode) << c.what;
    const std::vector<std::string> lines = test::ReadLines(err);
    ASSERT_GE(lines.size(), 1U) << c.what << ": " << test::ReadFile(err);
    if (c.exitCode == 1) {
      EXPECT_EQ(lines.size(), 1U) << c.what << ": " << test::ReadFile(err);
    }
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << c.what << ": " << lines[0];
  }
  // The host went on through all of that to the end of its run; the match undecided, its
  // guest says so and exits 1.
  EXPECT_EQ(host.Wait(60s), 0) << test::ReadFile(dir / "host.err");
  EXPECT_EQ(guest.Wait(60s), 1);
  const std::vector<std::string> lines = test::ReadLines(dir / "guest.err");
  ASSERT_EQ(lines.size(), 1U) << test::ReadFile(dir / "guest.err");
  EXPECT_NE(lines[0].find("the host closed the match"), std::string::npos) << lines[0];
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fd
