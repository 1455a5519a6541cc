// forestduel-headless as a program: where a run stops, what its PNG, state and text
// outputs hold, the golden pictures of the opening, and the errors for bad arguments and
// scripts.
#include <png.h>

#include <gtest/gtest.h>

#include "app/program_rig.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

namespace fd::test {
namespace {

namespace fs = std::filesystem;

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // row by row, three bytes a pixel
  [[nodiscard]] std::uint32_t At(int x, int y) const {
    const auto i = static_cast<std::size_t>((y * width + x) * 3);
    return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
  }
};

Image ReadPng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Image out;
  if (png_image_begin_read_from_file(&image, path.string().c_str()) == 0) {
    ADD_FAILURE() << "cannot read " << path;
    return out;
  }
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << "cannot decode " << path;
  }
  return out;
}

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* program = std::getenv("FD_HEADLESS");
    const char* source = std::getenv("FD_SOURCE_DIR");
    if (program == nullptr) program = FD_HEADLESS_PROGRAM;
    if (source == nullptr) source = FD_SOURCE_ROOT;
    program_ = program;
    golden_ = fs::path(source) / "tests/app/golden";
    dir_ = MakeScratchDir("fd-runner");
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct Result {
    int exitCode = -1;
    std::string err;  // standard error
    std::string out;  // standard output
  };

  // Runs the program with these arguments (and standard input from a file, if given).
  Result Run(const std::vector<std::string>& args, const std::string& stdinFile = "") {
    return RunOther(program_, args, stdinFile);
  }
  Result RunOther(const std::string& program, const std::vector<std::string>& args,
                  const std::string& stdinFile = "") {
    Result r;
    r.exitCode = RunProgram(program, args, stdinFile, dir_ / "stderr", dir_ / "stdout");
    r.err = ReadOutput(dir_ / "stderr");
    r.out = ReadOutput(dir_ / "stdout");
    return r;
  }

  // Runs a script with all three outputs; expects exit code 0.
  void RunScript(const std::string& script, std::vector<std::string> extra = {}) {
    WriteFile(dir_ / "keys.json", script);
    std::vector<std::string> args = {"--keys",  Path("keys.json"),  "--png",  Path("out.png"),
                                     "--state", Path("state.json"), "--text", Path("out.txt")};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  nlohmann::json State() const { return nlohmann::json::parse(ReadFile(dir_ / "state.json")); }
  std::vector<std::string> TextLines() const { return ReadLines(dir_ / "out.txt"); }

  std::string program_;
  fs::path golden_;
  fs::path dir_;
};

const nlohmann::json kStartingPlayers = nlohmann::json::parse(R"([
  {"health": 100, "magazineSize": 7, "ammo": 7, "power": 5, "delay": 2, "cooldown": 0,
   "mapX": 50, "mapY": 80, "aimX": 320, "aimY": 35, "facing": 1, "travelMode": 0,
   "visibility": 1, "ping": 0, "targetKind": 0},
  {"health": 100, "magazineSize": 7, "ammo": 7, "power": 5, "delay": 2, "cooldown": 0,
   "mapX": 50, "mapY": 120, "aimX": 320, "aimY": 160, "facing": 1, "travelMode": 0,
   "visibility": 1, "ping": 0, "targetKind": 0}
])");

TEST_F(RunnerTest, EnterStopsInTheMatchWithTheStartingState) {
  RunScript(R"(["\r"])");
  nlohmann::json want = {{"phase", "match"},
                         {"frames", 0},
                         {"screen", "graphics"},
                         {"loser", nullptr},
                         {"confront", 0},
                         {"players", kStartingPlayers},
                         {"tones", nlohmann::json::array()}};
  EXPECT_EQ(State(), want);
  // The fields come in their documented order.
  const std::string state = ReadFile(dir_ / "state.json");
  EXPECT_LT(state.find("\"phase\""), state.find("\"frames\""));
  EXPECT_LT(state.find("\"health\""), state.find("\"targetKind\""));

  // The text layer: only the status line, whose print is the last before the key wait.
  const std::vector<std::string> lines = TextLines();
  ASSERT_EQ(lines.size(), 25U);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i],
              i == 12 ? "             1-> ^ Health: 100 Ammo: 7   2-> ^  Health: 100 Ammo: 7" : "")
        << "line " << i + 1;
  }

  // Both forests under the status layer, marks drawn, through the palette.
  const Image png = ReadPng(dir_ / "out.png");
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 200);
  EXPECT_EQ(png.At(330, 35), 0xFFFFFFU);   // player 1's crosshair
  EXPECT_EQ(png.At(320, 164), 0xFFFFFFU);  // player 2's crosshair
  EXPECT_EQ(png.At(50, 80), 0xFF5555U);    // player 1's dot
  EXPECT_EQ(png.At(50, 120), 0xFF55FFU);   // player 2's dot
  EXPECT_EQ(png.At(1, 100), 0xFFFFFFU);    // the map box's edge
  EXPECT_EQ(png.At(50, 100), 0x000000U);   // inside it
  EXPECT_EQ(png.At(600, 105), 0xFFFFFFU);  // the strip's edge
}

TEST_F(RunnerTest, OpeningPicturesMatchTheGoldenOnesExactly) {
  struct Case {
    const char* clock;
    const char* golden;
  };
  // At 43200.07 the top view's first tree stands at column 640, cut off by the edge; a
  // clock between hundredths reads as the nearest one.
  const Case cases[] = {
      {"43200", "opening-43200.png"},
      {"43200.004", "opening-43200.png"},
      {"43200.07", "opening-43200.07.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    RunScript(R"(["\r"])", {"--clock", c.clock});
    const Image got = ReadPng(dir_ / "out.png");
    const Image want = ReadPng(golden_ / c.golden);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    EXPECT_TRUE(got.rgb == want.rgb);
  }
  EXPECT_FALSE(ReadPng(golden_ / "opening-43200.png").rgb ==
               ReadPng(golden_ / "opening-43200.07.png").rgb);
}

TEST_F(RunnerTest, NoKeysStopsAtTheBriefingPrompt) {
  const Result r =
      Run({"--png", Path("out.png"), "--state", Path("state.json"), "--text", Path("out.txt")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json state = State();
  EXPECT_EQ(state["phase"], "briefing");
  EXPECT_EQ(state["screen"], "text");
  EXPECT_EQ(state["frames"], 0);
  EXPECT_EQ(state["players"], kStartingPlayers);
  const std::vector<std::string> lines = TextLines();
  ASSERT_EQ(lines.size(), 25U);
  EXPECT_EQ(lines[0], "Name     Power    Delay  Ammo  $    Notes");
  EXPECT_EQ(lines[9],
            "Luger    15       15     5     250  Very Strong, German made hand assult weapon.");
  EXPECT_EQ(lines[12], "Player 1:");
  // Light grey text on black.
  const Image png = ReadPng(dir_ / "out.png");
  int grey = 0;
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      const std::uint32_t c = png.At(x, y);
      ASSERT_TRUE(c == 0 || c == 0xAAAAAAU) << x << ", " << y;
      grey += c != 0 ? 1 : 0;
    }
  }
  EXPECT_GT(grey, 0);
}

TEST_F(RunnerTest, IdleFramesAreCounted) {
  RunScript(R"(["\r", {"idle": 3}])");
  const nlohmann::json state = State();
  EXPECT_EQ(state["phase"], "match");
  EXPECT_EQ(state["frames"], 3);
  EXPECT_EQ(state["players"], kStartingPlayers);
  EXPECT_EQ(TextLines().at(0), "Confront: 0");
}

TEST_F(RunnerTest, BreakAtTheBriefingEndsTheProgram) {
  RunScript(R"(["M16", {"break": true}, "xy"])");
  const nlohmann::json state = State();
  EXPECT_EQ(state["phase"], "ended");
  EXPECT_EQ(state["screen"], "text");
  EXPECT_EQ(state["loser"], nullptr);
  EXPECT_EQ(TextLines().at(13), "Hit any key to return to system");
}

TEST_F(RunnerTest, ShotsInTheSameCellStopAtTheEndScreen) {
  // Player 1 walks down to player 2's cell in travel mode, then fires into the near figure
  // until player 2 falls, waiting out each cooldown and reloading after each magazine.
  nlohmann::json script = {"\r", "q", std::string(40, 'x')};
  for (int magazine = 0; magazine < 5; ++magazine) {
    for (int shot = 0; shot < 7; ++shot) {
      script.push_back("`");
      script.push_back({{"idle", 2}});
    }
    script.push_back("r");
    script.push_back({{"idle", 20}});
  }
  RunScript(script.dump());
  const nlohmann::json state = State();
  EXPECT_EQ(state["phase"], "end");
  EXPECT_EQ(state["screen"], "graphics");
  EXPECT_EQ(state["loser"], 2);
  EXPECT_LE(state["players"][1]["health"].get<int>(), 0);
  EXPECT_EQ(state["players"][0]["mapY"], 120);
  // Every shot sounds once, 50 Hz for one tick; no player has 100 health in under 8 hits.
  ASSERT_GE(state["tones"].size(), 8U);
  for (const nlohmann::json& tone : state["tones"]) {
    EXPECT_EQ(tone, (nlohmann::json{{"hz", 50}, {"ticks", 1}}));
  }
  const std::vector<std::string> lines = TextLines();
  EXPECT_EQ(lines.at(0), "Player on bottom DIES!");
  EXPECT_EQ(lines.at(1), "Player on top WINS!");
  const Image png = ReadPng(dir_ / "out.png");
  EXPECT_EQ(png.At(600, 150), 0xAA0000U);  // colour 0 shows red
}

// With the computer playing, a run goes on after its script to the end screen's prompt or
// the frame limit, and the same arguments give the same outputs byte for byte.
TEST_F(RunnerTest, BotsPlayOnToTheEndTheSameEachTime) {
  struct Case {
    std::vector<std::string> args;
    std::string phase;
    int loser;  // 0 for none
    int maxFrames;
  };
  const Case cases[] = {
      {{"--bot", "2"}, "end", 1, 3000},  // against a player 1 who only answers the briefing
      {{"--bot", "1:3", "--bot", "2:1"}, "end", 2, 3000},
      {{"--bot", "1", "--max-frames", "50"}, "match", 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::string first[2];
    for (std::string& outputs : first) {
      std::vector<std::string> args = {"--png", Path("out.png"), "--state", Path("state.json")};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const Result r = Run(args);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      outputs = ReadFile(dir_ / "state.json") + ReadFile(dir_ / "out.png");
    }
    EXPECT_EQ(first[0], first[1]);
    const nlohmann::json state = State();
    EXPECT_EQ(state["phase"], c.phase);
    EXPECT_LE(state["frames"].get<int>(), c.maxFrames);
    if (c.loser == 0) {
      EXPECT_TRUE(state["loser"].is_null());
      EXPECT_EQ(state["frames"], c.maxFrames);
    } else {
      EXPECT_EQ(state["loser"], c.loser);
    }
  }
}

TEST_F(RunnerTest, KeysFromStandardInput) {
  WriteFile(dir_ / "keys.json", R"(["\r", {"idle": 2}])");
  const Result r = Run({"--keys", "-", "--state", Path("state.json")}, Path("keys.json"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(State()["frames"], 2);
  EXPECT_FALSE(fs::exists(dir_ / "out.png"));  // only the outputs asked for
}

TEST_F(RunnerTest, MalformedArgumentOrScriptIsExitCodeTwoWithNoOutputs) {
  struct Case {
    std::string script;  // written to keys.json, passed with --keys
    std::vector<std::string> args;
    std::string message;  // part of the one-line error
  };
  const Case cases[] = {
      {"not json", {}, "not valid JSON"},
      {R"(["\r", {"idle": 1e400}])", {}, "not valid JSON"},  // too large for the reader
      {R"({"idle": 1})", {}, "array"},
      {R"(["\r", {"idle": -1}])", {}, "element 1"},
      {R"(["\r", "a", {"scan": 300}])", {}, "element 2"},
      {R"([{"break": false}])", {}, "element 0"},
      {R"([7])", {}, "element 0"},
      {R"(["\r"])", {"--clock", "86400"}, "--clock"},
      {R"(["\r"])", {"--clock", "-1"}, "--clock"},
      {R"(["\r"])", {"--clock", "noon"}, "--clock"},
      {R"(["\r"])", {"--clock", "nan"}, "--clock"},
      {R"(["\r"])", {"--poll-us", "-5"}, "--poll-us"},
      {R"(["\r"])", {"--poll-us", "1.5"}, "--poll-us"},
      {R"(["\r"])", {"--poll-us", "99999999999999999999"}, "--poll-us"},
      {R"(["\r"])", {"--frames", "3"}, "--frames"},
      {R"(["\r"])", {"--clock", "1", "--clock", "2"}, "more than once"},
      {R"(["\r"])", {"--png", Path("other.png")}, "--png is given more than once"},
      {R"(["\r"])", {"--clock"}, "--clock needs a value"},
      {R"(["\r"])", {"--clock", "--png", "x.png"}, "--clock: \"--png\" is not a number"},
      {R"(["\r"])", {"keys.json"}, "unknown argument \"keys.json\""},
      {R"(["\r"])", {"-x"}, "unknown argument \"-x\""},
      {R"(["\r"])", {"--keys", "/nonexistent/keys.json"}, "/nonexistent/keys.json"},
      {R"(["\r"])", {"--bot", "3"}, "--bot: \"3\""},
      {R"(["\r"])", {"--bot", "2:6"}, "--bot: \"2:6\""},
      {R"(["\r"])", {"--bot", "2:"}, "--bot: \"2:\""},
      {R"(["\r"])", {"--bot", "1", "--bot", "1"}, "player 1 is given more than once"},
      {R"(["\r"])", {"--max-frames", "0"}, "--max-frames"},
      {R"(["\r", {"await": "briefing"}])", {}, "element 1"},
      {R"(["\r"])", {"--port-mapping"}, "--port-mapping goes with --host"},
      {R"(["\r"])", {"--rematch"}, "--rematch goes with --host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + " " + (c.args.empty() ? "" : c.args[0]));
    WriteFile(dir_ / "keys.json", c.script);
    // The outputs come first, so that an error in any later argument leaves them unwritten.
    std::vector<std::string> args = {"--png",  Path("out.png"), "--state", Path("state.json"),
                                     "--text", Path("out.txt")};
    if (c.args.empty() || c.args[0] != "--keys") {
      args.insert(args.end(), {"--keys", Path("keys.json")});
    }
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.png"));
    EXPECT_FALSE(fs::exists(dir_ / "state.json"));
    EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
  }
}

// Both programs answer --help and --version without starting, and turn down an argument
// they do not know the same way the runner does.
TEST_F(RunnerTest, HelpAndVersionOnBothPrograms) {
  struct Program {
    std::string path;
    std::string name;
    std::vector<std::string> options;  // each named in the help
  };
  std::vector<Program> programs = {
      {program_,
       "forestduel-headless",
       {"--keys", "--clock", "--poll-us", "--png", "--state", "--text", "--version"}}};
#ifdef FD_GAME_PROGRAM
  programs.push_back({FD_GAME_PROGRAM,
                      "forestduel",
                      {"--help", "--version", "--rematch", "--no-port-mapping", "--two-players"}});
#endif
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    Result r = RunOther(p.path, {"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // The usage line names the program as it was started, here by its whole path.
    EXPECT_NE(r.out.find("Usage: " + p.path + " [OPTIONS]"), std::string::npos) << r.out;
    for (const std::string& option : p.options) {
      EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }

    r = RunOther(p.path, {"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, p.name + " " + FD_VERSION_TEXT + "\n");

    r = RunOther(p.path, {"--no-such-option"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, p.name + ": unknown argument \"--no-such-option\"\n");
    EXPECT_EQ(r.out, "");
  }
}

// An option that means something only beside another is turned down when given alone, by
// both programs, rather than ignored. A game that wrongly went on would find no video driver
// of the name given below and end with exit code 1, so the test cannot hang on a window.
TEST_F(RunnerTest, OptionWithoutItsPartnerIsOneLineAndExitTwo) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string message;  // the whole line after "program: "
  };
  std::vector<Case> cases = {
      {program_, {"--no-fair-delay"}, "--no-fair-delay requires --host"},
      {program_, {"--max-seconds", "5"}, "--max-seconds requires --host"},
      {program_, {"--net-state", Path("net.json")}, "--net-state requires --host"},
      {program_, {"--max-frames", "50"}, "--max-frames requires --bot"},
      {program_, {"--key-ms", "30"}, "--key-ms goes with --realtime or --join"},
      {program_,
       {"--watch", "127.0.0.1:47650", "--code", "7K3F-Q9XM", "--key-ms", "30"},
       "--key-ms goes with --realtime or --join"},
      {program_, {"--from", "5"}, "--from requires --gif"},
      {program_, {"--scale", "2"}, "--scale requires --gif"},
      {program_, {"--gif", Path("clip.gif")}, "--gif goes with --replay"},
  };
#ifdef FD_GAME_PROGRAM
  const std::string game = FD_GAME_PROGRAM;
  cases.insert(cases.end(),
               {
                   {game, {"--level", "3"}, "--level requires --vs-computer"},
                   {game, {"--seat", "2"}, "--seat requires --vs-computer"},
                   {game, {"--port", "5000"}, "--port requires --host"},
                   {game, {"--no-fair-delay"}, "--no-fair-delay requires --host"},
                   {game,
                    {"--join", "127.0.0.1", "--code", "7K3F-Q9XM", "--port", "5000"},
                    "--port requires --host"},
                   {game, {"--to", "5"}, "--to requires --gif"},
                   {game, {"--gif", Path("clip.gif")}, "--gif goes with --replay"},
                   {game,
                    {"--two-players", "--vs-computer"},
                    "--two-players is a mode of its own: not with another"},
                   {game,
                    {"--join", "http://127.0.0.1:47650/#key=7K3F"},
                    "not a link the host gives: http://127.0.0.1:47650/#key=7K3F"},
                   {game,
                    {"--join", "http://127.0.0.1:47650/#code=7K3F-Q9XM", "--code", "7K3F-Q9XM"},
                    "the link holds the code: no --code beside it"},
                   {game,
                    {"--watch", "http://127.0.0.1:47650/#code=7K3F-Q9XM"},
                    "a player's link goes with --join"},
                   {game,
                    {"--join", "http://127.0.0.1:47650/#code=7K3F-Q9X!"},
                    "not a link the host gives: http://127.0.0.1:47650/#code=7K3F-Q9X!"},
               });
#ifdef _WIN32
  _putenv_s("SDL_VIDEODRIVER", "no-such-driver");
#else
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
#endif
#endif
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    SCOPED_TRACE(c.program + line);
    const Result r = RunOther(c.program, c.args);
    EXPECT_EQ(r.exitCode, 2);
    const std::string name = fs::path(c.program).stem().string();
    EXPECT_EQ(r.err, name + ": " + c.message + "\n");
    EXPECT_EQ(r.out, "");
  }
  // With its partner each is taken: the runner hosts nothing here, but a bot plays on to
  // the frame limit.
  const Result r = Run({"--bot", "1", "--max-frames", "5", "--state", Path("state.json")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(State()["frames"], 5);
}

#ifdef __linux__
// A host on a machine with no route to any network says so in a sentence of its own, and
// the router libraries' raw complaints (a failed send) never reach its standard error. The
// machine without a network is a network namespace the test makes for the run (as root).
TEST_F(RunnerTest, AHostWithNoRouteSaysSoInASentence) {
  if (geteuid() != 0) GTEST_SKIP() << "a network namespace of the test's own needs root";
  WriteFile(dir_ / "keys.json", R"(["\r"])");
  const Result r = RunOther("/usr/bin/unshare",
                            {"--net", program_, "--host", "0", "--port-mapping", "--realtime",
                             "--max-seconds", "3", "--keys", Path("keys.json")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("no router could be asked about forwarding UDP port "), std::string::npos)
      << r.out;
}
#endif

#ifdef FD_GAME_PROGRAM
// A seat other than the two the screen has is refused, and the window never opens.
TEST_F(RunnerTest, TheGameRefusesASeatThatIsNotThere) {
  const Result r = RunOther(FD_GAME_PROGRAM, {"--vs-computer", "--seat", "3"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("--seat"), std::string::npos) << r.err;
}
#endif

TEST_F(RunnerTest, UnwritableOutputIsAnError) {
  WriteFile(dir_ / "keys.json", R"(["\r"])");
  const Result r = Run({"--keys", Path("keys.json"), "--state", Path("missing/state.json")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("missing/state.json"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace fd::test
