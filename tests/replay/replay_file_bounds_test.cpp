// A replay file is a forged input until it reads: the reader's bounds (1 MiB, nested 8
// deep, 131,072 values) and every number's range, each attack refused in one line, from
// the reader, from a stream that would not end, and from both programs with exit code 2.
#include <gtest/gtest.h>

#include <streambuf>
#include <string>
#include <vector>

#include "app/program_rig.h"
#include "replay/replay_file.h"

namespace fd {
namespace {

namespace fs = std::filesystem;

// A short replay that reads, as the recorder writes it.
std::string GoodReplay() {
  replay::Replay good;
  good.keys = ParseKeyScript(R"(["\r", {"idle": 2}, "x", {"scan": 72}])");
  good.keyTimes = {0, 250'000, 300'000};
  good.result = "unfinished";
  return replay::ReplayJson(good);
}

std::string With(const std::string& text, const std::string& from, const std::string& to) {
  std::string out = text;
  const std::size_t at = out.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? out : out.replace(at, from.size(), to);
}

// The keys replaced by `keys` and the times by `times`.
std::string WithKeys(const std::string& keys, const std::string& times) {
  const std::string text = GoodReplay();
  const std::size_t at = text.find("\"keys\": ");
  return text.substr(0, at) + "\"keys\": " + keys + ",\n \"times\": " + times + "\n}\n";
}

// n copies of `item` joined by commas.
std::string Repeat(const std::string& item, std::size_t n) {
  std::string out;
  out.reserve((item.size() + 1) * n);
  for (std::size_t i = 0; i < n; ++i) out += (i == 0 ? "" : ",") + item;
  return out;
}

// A replay of `keys` keys in one string, with their times: its header's 27 values (the
// object, 12 names, 9 plain values, the players' list and its two) and keys + 1 more.
std::string Filled(std::size_t keys) {
  return WithKeys("[\"" + std::string(keys, 'a') + "\"]", "[" + Repeat("0", keys) + "]");
}

std::string Refusal(const std::string& text) {
  try {
    static_cast<void>(replay::ParseReplay(text));
  } catch (const replay::ReplayError& e) {
    return e.what();
  }
  return "";
}

TEST(ReplayFileBounds, HostileFilesAreRefusedInOneLine) {
  const std::string good = GoodReplay();
  const struct {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"100,000 arrays in one another in the keys (200 KB)",
       With(good, "\"keys\": [",
            "\"keys\": [" + std::string(100'000, '[') + std::string(100'000, ']') + ","),
       "nested deeper than 8"},
      {"nine deep: the replay, its keys and seven arrays",
       With(good, "\"keys\": [", "\"keys\": [[[[[[[[]]]]]]],"), "nested deeper than 8"},
      {"a byte past 1 MiB", good + std::string((1U << 20U) + 1 - good.size(), ' '),
       "larger than 1048576 bytes"},
      {"131,073 values", Filled(131'045), "more than 131072 values"},
      {"a time past 2^53 microseconds", With(good, "300000", "9007199254740994"),
       "\"times\" are not whole microseconds"},
      {"a time in parts of a microsecond", With(good, "300000", "300000.5"),
       "\"times\" are not whole microseconds"},
      {"a time before the match", With(good, "[0,", "[-1,"), "\"times\""},
      {"an idle item past a billion frames", With(good, "{\"idle\":2}", "{\"idle\":1000000001}"),
       "\"idle\" is out of range"},
      {"a key code past 255", With(good, "{\"scan\":72}", "{\"scan\":256}"), "\"scan\" is out"},
      {"a clock before midnight", With(good, "\"clock\": 43200.0", "\"clock\": -0.001"),
       "\"clock\""},
      {"a poll past a thousand seconds",
       With(good, "\"pollMicros\": 10", "\"pollMicros\": 1000000001"), "\"pollMicros\""},
      {"frames past a billion", With(good, "\"frames\": 0", "\"frames\": 1000000001"),
       "\"frames\""},
      {"a version in parts", With(good, "\"version\": 1", "\"version\": 1.5"), "\"version\""},
      {"three players", With(good, "\"players\": [", "\"players\": [\"local\","),
       "not a list of the two players"},
  };
  for (const auto& c : cases) {
    const std::string said = Refusal(c.text);
    EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": " << said;
    EXPECT_EQ(said.find('\n'), std::string::npos) << c.name << ": " << said;
  }
}

TEST(ReplayFileBounds, FilesAtTheBoundsRead) {
  const std::string good = GoodReplay();
  // 1 MiB exactly.
  EXPECT_EQ(Refusal(good + std::string((1U << 20U) - good.size(), ' ')), "");
  // Eight deep: the replay, its keys, and six arrays in an item are refused for the key,
  // not for the depth.
  EXPECT_NE(Refusal(With(good, "\"keys\": [", "\"keys\": [[[[[[[]]]]]],")).find("key script"),
            std::string::npos);
  // 131,072 values.
  EXPECT_EQ(Refusal(Filled(131'044)), "");
  // The latest time and the last hundredth of the day.
  const replay::Replay late = replay::ParseReplay(
      With(With(good, "300000", "9007199254740992"), "\"clock\": 43200.0", "\"clock\": 86399.999"));
  EXPECT_EQ(late.keyTimes.back(), 9'007'199'254'740'992);
  EXPECT_EQ(late.clockHundredths, 8'639'999);
}

// A stream of 64 MiB of spaces that counts what is taken from it.
class EndlessSpaces final : public std::streambuf {
 public:
  std::size_t taken = 0;

 protected:
  int_type underflow() override {
    if (taken >= kBytes) return traits_type::eof();
    setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
    taken += chunk_.size();
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  static constexpr std::size_t kBytes = 64U << 20U;
  std::string chunk_ = std::string(4096, ' ');
};

TEST(ReplayFileBounds, AHugeStreamIsRefusedWithoutReadingIt) {
  EndlessSpaces spaces;
  std::istream in(&spaces);
  try {
    static_cast<void>(replay::ReadReplay(in));
    ADD_FAILURE() << "read";
  } catch (const replay::ReplayError& e) {
    EXPECT_NE(std::string(e.what()).find("larger than 1048576 bytes"), std::string::npos)
        << e.what();
  }
  EXPECT_LE(spaces.taken, (1U << 20U) + 4096U);
}

TEST(ReplayFileBounds, BothProgramsRefuseHostileFilesWithExitCode2) {
  const fs::path dir = test::MakeScratchDir("replay-hostile");
  const std::string good = GoodReplay();
  test::WriteFile(dir / "deep.json", With(good, "\"keys\": [",
                                          "\"keys\": [" + std::string(100'000, '[') +
                                              std::string(100'000, ']') + ","));
  test::WriteFile(dir / "huge.json", good + std::string(64U << 20U, ' '));
  test::WriteFile(dir / "many.json", WithKeys("[" + Repeat("0", 200'000) + "]", "[]"));
  std::vector<std::string> programs;
  if (const char* headless = std::getenv("FD_HEADLESS")) programs.emplace_back(headless);
#ifdef FD_GAME_PROGRAM
  programs.emplace_back(FD_GAME_PROGRAM);
#endif
  ASSERT_FALSE(programs.empty());
  for (const std::string& program : programs) {
    for (const char* name : {"deep.json", "huge.json", "many.json"}) {
      const fs::path err = dir / (std::string(name) + ".err");
      EXPECT_EQ(test::RunProgram(program, {"--replay", (dir / name).string()}, "", err), 2)
          << program << " " << name;
      const std::vector<std::string> lines = test::ReadLines(err);
      ASSERT_EQ(lines.size(), 1U) << program << " " << name << ": " << test::ReadFile(err);
      EXPECT_NE(lines[0].find("not a replay: beyond its bounds, "), std::string::npos) << lines[0];
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fd
