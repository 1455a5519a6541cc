// Replays through the programs: the runner's record of a run with computer players plays
// again to the same state and picture; a replay that cannot be played is one line and exit
// code 2 from the runner and the game; and a GIF clip, decoded by ImageMagick rather than
// giflib, has a frame for each changed picture, each held as long as it was on screen, and
// ends on the runner's own last picture: for a decided match the end screen, from the
// runner and from the game alike, which write the same clip.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_rig.h"

namespace fd {
namespace {

namespace fs = std::filesystem;

std::string Headless() {
  const char* path = std::getenv("FD_HEADLESS");
  return path == nullptr ? std::string("forestduel-headless") : std::string(path);
}

// What a shell command printed, or nothing when it failed.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return pclose(pipe) == 0 ? out : std::string();
}

TEST(ReplayPrograms, TheRunnersRecordOfComputerPlayersReplays) {
  const fs::path dir = test::MakeScratchDir("replay-bots");
  ASSERT_EQ(test::RunProgram(Headless(),
                             {"--bot", "1:3", "--bot", "2:1", "--clock", "3600.5", "--max-frames",
                              "400", "--record", (dir / "r.json").string(), "--state",
                              (dir / "a.json").string(), "--png", (dir / "a.png").string()},
                             "", dir / "a.err"),
            0)
      << test::ReadFile(dir / "a.err");
  const auto header = nlohmann::json::parse(test::ReadFile(dir / "r.json"));
  EXPECT_EQ(header["players"], nlohmann::json({"computer 3", "computer 1"}));
  EXPECT_EQ(header["clock"], 3600.5);
  ASSERT_EQ(test::RunProgram(Headless(),
                             {"--replay", (dir / "r.json").string(), "--state",
                              (dir / "b.json").string(), "--png", (dir / "b.png").string()},
                             "", dir / "b.err"),
            0)
      << test::ReadFile(dir / "b.err");
  EXPECT_EQ(test::ReadFile(dir / "b.json"), test::ReadFile(dir / "a.json"));
  EXPECT_EQ(test::ReadFile(dir / "b.png"), test::ReadFile(dir / "a.png"));
  fs::remove_all(dir);
}

TEST(ReplayPrograms, AReplayThatCannotPlayIsOneLineAndExitCode2) {
  const fs::path dir = test::MakeScratchDir("replay-bad");
  test::WriteFile(dir / "not-json", "GIF89a");
  test::WriteFile(dir / "other-version",
                  R"({"format": "forestduel replay", "version": 7, "keys": []})");
  test::WriteFile(dir / "bad-keys", R"({"format": "forestduel replay", "version": 1,
    "program": "1", "clock": 0, "pollMicros": 10, "players": ["local", "local"],
    "hosted": false, "date": "", "result": "", "frames": 0, "keys": [{"idle": -1}],
    "times": []})");
  std::vector<std::string> programs = {Headless()};
#ifdef FD_GAME_PROGRAM
  programs.emplace_back(FD_GAME_PROGRAM);
#endif
  for (const std::string& program : programs) {
    for (const char* name : {"not-json", "other-version", "bad-keys", "missing"}) {
      const fs::path err = dir / (std::string(name) + ".err");
      EXPECT_EQ(test::RunProgram(program, {"--replay", (dir / name).string()}, "", err), 2)
          << program << " " << name;
      const std::vector<std::string> lines = test::ReadLines(err);
      ASSERT_EQ(lines.size(), 1U) << program << " " << name << ": " << test::ReadFile(err);
      EXPECT_NE(lines[0].find(": --replay: "), std::string::npos) << lines[0];
    }
  }
  fs::remove_all(dir);
}

TEST(ReplayPrograms, AGifClipHasEachChangedPictureForItsTimeAndEndsOnTheLastPicture) {
  if (Output("identify -version").empty()) GTEST_SKIP() << "ImageMagick is not installed";
  const fs::path dir = test::MakeScratchDir("replay-gif");
  // Enter opens the match at 0 s; each later key moves a crosshair, a new picture each.
  test::WriteFile(dir / "r.json", R"({"format": "forestduel replay", "version": 1,
    "program": "1", "clock": 43200, "pollMicros": 10, "players": ["local", "local"],
    "hosted": false, "date": "", "result": "unfinished", "frames": 4,
    "keys": ["\r", "x", "8", "x", "8"], "times": [0, 400000, 900000, 1500000, 2000000]})");
  ASSERT_EQ(test::RunProgram(Headless(),
                             {"--replay", (dir / "r.json").string(), "--gif",
                              (dir / "clip.gif").string(), "--png", (dir / "last.png").string()},
                             "", dir / "gif.err"),
            0)
      << test::ReadFile(dir / "gif.err");
  const std::string gif = test::Quote((dir / "clip.gif").string());
  EXPECT_EQ(Output("identify -format '%Wx%H:%T ' " + gif),
            "640x480:40 640x480:50 640x480:60 640x480:50 640x480:200 ");
  // The last frame, as a viewer shows it, is the runner's picture stretched to 4:3.
  const std::string png = test::Quote((dir / "last.png").string());
  const std::string differ =
      Output("convert " + gif + " -coalesce -delete 0--2 " + png +
             " -sample '640x480!' -metric AE -compare -format '%[distortion]' info:");
  EXPECT_EQ(differ, "0");
  fs::remove_all(dir);
}

TEST(ReplayPrograms, AClipOfADecidedMatchEndsOnTheEndScreenFromEitherProgram) {
  if (Output("identify -version").empty()) GTEST_SKIP() << "ImageMagick is not installed";
  const fs::path dir = test::MakeScratchDir("replay-end-gif");
  ASSERT_EQ(test::RunProgram(Headless(),
                             {"--bot", "1:1", "--bot", "2:3", "--clock", "31415.9", "--record",
                              (dir / "r.json").string(), "--png", (dir / "end.png").string()},
                             "", dir / "bots.err"),
            0)
      << test::ReadFile(dir / "bots.err");
  std::vector<std::string> programs = {Headless()};
#ifdef FD_GAME_PROGRAM
  programs.emplace_back(FD_GAME_PROGRAM);
#endif
  std::vector<std::string> clips;
  for (const std::string& program : programs) {
    const fs::path gif = dir / ("clip" + std::to_string(clips.size()) + ".gif");
    // The game makes the clip without a display: it opens no window for it.
    ASSERT_EQ(test::RunProgram("/usr/bin/env",
                               {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", program, "--replay",
                                (dir / "r.json").string(), "--gif", gif.string()},
                               "", dir / "gif.err"),
              0)
        << program << ": " << test::ReadFile(dir / "gif.err");
    const std::string quoted = test::Quote(gif.string());
    const std::string png = test::Quote((dir / "end.png").string());
    EXPECT_EQ(Output("convert " + quoted + " -coalesce -delete 0--2 " + png +
                     " -sample '640x480!' -metric AE -compare -format '%[distortion]' info:"),
              "0")
        << program << ": the clip does not end on the runner's last picture";
    clips.push_back(test::ReadFile(gif));
  }
  for (const std::string& clip : clips) EXPECT_TRUE(clip == clips.front()) << "the clips differ";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fd
