// Where a program looks for the browser guest's page: beside it, in the installed data
// folder, and in the web build beside its build folder, so that the folders scripts/web
// writes are found by the programs scripts/play and the tests build.
#include "net/guest_page.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fd::net {
namespace {

std::vector<std::string> Generic(const std::vector<std::string>& folders) {
  std::vector<std::string> out;
  for (const std::string& folder : folders) {
    out.push_back(std::filesystem::path(folder).generic_string());
  }
  return out;
}

TEST(GuestPageFolders, FindsTheWebBuildBesideEachBuild) {
  struct Case {
    const char* program;
    std::vector<std::string> folders;
  };
  const std::vector<Case> cases = {
      // The main build: scripts/web writes build-web/ beside it.
      {"/r/build/forestduel",
       {"/r/build/guest", "/r/share/forestduel/guest", "/r/build-web/guest"}},
      // The player's build: scripts/play builds build-play/, scripts/web wrote build-web/.
      {"/r/build-play/forestduel",
       {"/r/build-play/guest", "/r/share/forestduel/guest", "/r/build-play-web/guest",
        "/r/build-web/guest"}},
      // A named build (FD_BUILD=build-rp) and its player's build.
      {"/r/build-rp-play/forestduel",
       {"/r/build-rp-play/guest", "/r/share/forestduel/guest", "/r/build-rp-play-web/guest",
        "/r/build-rp-web/guest"}},
      // A folder named only "-play" has no build before its suffix.
      {"/r/-play/forestduel",
       {"/r/-play/guest", "/r/share/forestduel/guest", "/r/-play-web/guest"}},
      // Installed: bin/ beside share/.
      {"/usr/games/forestduel",
       {"/usr/games/guest", "/usr/share/forestduel/guest", "/usr/games-web/guest"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Generic(GuestPageFolders(c.program)), c.folders) << c.program;
  }
}

TEST(GuestPageFolders, PlayersBuildLoadsThePageScriptsWebWrote) {
  // The README's order: scripts/web writes build-web/guest/, then scripts/play --host runs
  // build-play/forestduel, which must load that page.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("fd_guest_page_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "build-web" / "guest");
  std::filesystem::create_directories(root / "build-play");
  for (const char* name : {"guest.html", "guest.js", "guest.wasm"}) {
    std::ofstream(root / "build-web" / "guest" / name) << name;
  }
  bool loaded = false;
  for (const std::string& dir : GuestPageFolders((root / "build-play" / "forestduel").string())) {
    if (LoadGuestPage(dir)) {
      EXPECT_EQ(std::filesystem::path(dir), root / "build-web" / "guest");
      loaded = true;
      break;
    }
  }
  EXPECT_TRUE(loaded);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace fd::net
