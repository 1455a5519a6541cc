// Whole programs on loopback: a headless host, a guest and a watcher play a scripted match
// on 127.0.0.1. The guest's and the watcher's last pictures are the host's byte for byte,
// and the host's record of the keys replays alone to the same state and picture. Then the
// failures a peer must report in one line and exit code 1.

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

TEST(Loopback, HostedJoinedAndWatchedMatchShowsTheSamePicturesAndReplays) {
  const fs::path dir = test::MakeScratchDir("loopback");
  const std::string port = std::to_string(test::FreeUdpPort());
  const std::string code = "7K3F-Q9XM";
  test::Spawned host(
      Headless(),
      {"--host", port, "--code", code, "--realtime", "--key-ms", "30", "--max-seconds", "100",
       "--keys", Script("host-briefing.json").string(), "--png", (dir / "host.png").string(),
       "--state", (dir / "host.json").string(), "--record", (dir / "record.json").string()},
      dir / "host.out", dir / "host.err");
  std::this_thread::sleep_for(200ms);
  test::Spawned watcher(
      Headless(),
      {"--watch", "127.0.0.1:" + port, "--code", "7k3fq9xm", "--png",
       (dir / "watcher.png").string(), "--state", (dir / "watcher.json").string()},
      dir / "watcher.out", dir / "watcher.err");
  test::Spawned guest(Headless(),
                      {"--join", "127.0.0.1:" + port, "--code", code, "--key-ms", "30", "--keys",
                       Script("guest-wins.json").string(), "--png", (dir / "guest.png").string(),
                       "--state", (dir / "guest.json").string()},
                      dir / "guest.out", dir / "guest.err");
  ASSERT_EQ(host.Wait(150s), 0) << test::ReadFile(dir / "host.err");
  ASSERT_EQ(guest.Wait(20s), 0) << test::ReadFile(dir / "guest.err");
  ASSERT_EQ(watcher.Wait(20s), 0) << test::ReadFile(dir / "watcher.err");

  EXPECT_NE(test::ReadFile(dir / "host.out").find("--code " + code), std::string::npos);
  const auto state = nlohmann::json::parse(test::ReadFile(dir / "host.json"));
  EXPECT_EQ(state["phase"], "ended") << "the guest's script wins the match and ends it";
  EXPECT_EQ(state["loser"], 1);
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
  test::Spawned host(Headless(),
                     {"--host", port, "--code", "7K3F-Q9XM", "--realtime", "--max-seconds", "30",
                      "--keys", Script("host-briefing.json").string()},
                     dir / "host.out", dir / "host.err");
  std::this_thread::sleep_for(200ms);
  test::Spawned guest(Headless(), {"--join", "127.0.0.1:" + port, "--code", "7K3F-Q9XM"},
                      dir / "guest.out", dir / "guest.err");
  std::this_thread::sleep_for(500ms);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a wrong code", {"--watch", "127.0.0.1:" + port, "--code", "7K3F-Q9XN"}, "refused the code"},
      {"a second guest", {"--join", "127.0.0.1:" + port, "--code", "7K3F-Q9XM"}, "is full"},
      {"a port taken", {"--host", port, "--code", "7K3F-Q9XM"}, "cannot listen"},
  };
  for (const Case& c : cases) {
    const fs::path err = dir / "case.err";
    test::Spawned run(Headless(), c.args, dir / "case.out", err);
    EXPECT_EQ(run.Wait(15s), 1) << c.what;
    const std::vector<std::string> lines = test::ReadLines(err);
    ASSERT_EQ(lines.size(), 1U) << c.what << ": " << test::ReadFile(err);
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << c.what << ": " << lines[0];
  }
  // The host went on through all of that; once it is gone, its guest says so and exits 1.
  EXPECT_EQ(host.Wait(1ms), -1) << "the host was still running";
  EXPECT_EQ(guest.Wait(20s), 1);
  const std::vector<std::string> lines = test::ReadLines(dir / "guest.err");
  ASSERT_EQ(lines.size(), 1U) << test::ReadFile(dir / "guest.err");
  EXPECT_NE(lines[0].find("silent for 10 seconds"), std::string::npos) << lines[0];
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fd
