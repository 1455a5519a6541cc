/*
 * Finds the replay folder, names new files in it by local date and time, and keeps the number of
 * saved replays bounded. SaveReplay drives the rest: it makes the folder, asks NewFileName for a
 * free name, writes the JSON, then has PruneReplays delete the oldest files that KeptReplays
 * lists. The name carries the age, so the stamp's format, the name pattern and the sort must
 * change together.
 */
#include "replay/replay_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <system_error>
#include <vector>

#include "platform/os.h"

namespace fd::replay {

namespace {

// A variable set to the empty string counts as unset.
std::optional<std::filesystem::path> FromVariable(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before threads
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

// Gives 19 characters, such as "2026-12-25_09-42-01"; KeptReplays cuts names at that length.
std::string LocalStamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm local = os::LocalCalendarTime(now);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
  return {text, n};
}

// The whole name must match and end in ".json", so clips and other files in the same folder are
// neither listed nor pruned.
bool IsReplayName(const std::string& name) {
  static const std::regex kName(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(-\d+)?\.json)");
  return std::regex_match(name, kName);
}

}  // namespace

std::optional<std::filesystem::path> ReplayFolder() {
#ifdef _WIN32
  const std::optional<std::filesystem::path> base = FromVariable("APPDATA");
  if (!base) return std::nullopt;
  return *base / "forestduel" / "replays";
#else
  std::optional<std::filesystem::path> base = FromVariable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is passed over in favour of the home folder; otherwise the place
  // would depend on the current directory.
  if (!base || base->is_relative()) {
    const std::optional<std::filesystem::path> home = FromVariable("HOME");
    if (!home) return std::nullopt;
    base = *home / ".local" / "share";
  }
  return *base / "forestduel" / "replays";
#endif
}

std::filesystem::path NewFileName(const std::filesystem::path& folder, const std::string& suffix) {
  const std::string stamp = LocalStamp();
  std::filesystem::path path = folder / (stamp + suffix);
  std::error_code ignored;
  // The first file of a second has no number, so counting starts at 2. An error from exists reads
  // as "not there" and ends the loop.
  for (int n = 2; std::filesystem::exists(path, ignored); ++n) {
    std::string name = stamp;
    name += "-";
    name += std::to_string(n);
    name += suffix;
    path = folder / name;
  }
  return path;
}

std::vector<std::filesystem::path> KeptReplays(const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<std::filesystem::path> replays;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file(error) && IsReplayName(entry.path().filename().string())) {
      replays.push_back(entry.path());
    }
  }
  // The names are dates and times, so their order is the order they were saved in; a
  // second file of the same second ("-2") sorts after the first.
  std::sort(replays.begin(), replays.end(), [](const auto& a, const auto& b) {
    const std::string x = a.stem().string();
    const std::string y = b.stem().string();
    const std::string xs = x.substr(0, 19);
    const std::string ys = y.substr(0, 19);
    if (xs != ys) return xs < ys;
    // Index 19 is the dash and the number starts at 20. It is compared as a number because as text
    // "-10" would sort before "-2"; a name without one counts as 1.
    auto count = [](const std::string& s) { return s.size() > 20 ? std::stoi(s.substr(20)) : 1; };
    return count(x) < count(y);
  });
  return replays;
}

void PruneReplays(const std::filesystem::path& folder, std::size_t keep) {
  const std::vector<std::filesystem::path> replays = KeptReplays(folder);
  std::error_code error;
  // Written as a sum because replays.size() - keep would wrap round when fewer than `keep` exist.
  // With 102 replays and keep 100, items 0 and 1 go. A file that cannot be removed does not stop
  // the others.
  for (std::size_t i = 0; i + keep < replays.size(); ++i)
    std::filesystem::remove(replays[i], error);
}

std::optional<std::filesystem::path> SaveReplay(const std::filesystem::path& folder,
                                                const Replay& replay, std::string* error) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) {
    *error = "cannot make the replay folder \"" + folder.string() + "\": " + made.message();
    return std::nullopt;
  }
  const std::filesystem::path path = NewFileName(folder, ".json");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << ReplayJson(replay);
  // Closing flushes the buffered text, so the test below catches a failed open, write or flush
  // alike.
  out.close();
  if (!out) {
    *error = "cannot write the replay \"" + path.string() + "\"";
    return std::nullopt;
  }
  // Runs only after a successful write, so a failed save costs no older replay; the new file
  // counts among those kept.
  PruneReplays(folder, kKept);
  return path;
}

}  // namespace fd::replay
