// Draws the front screen and the host's screen as scripts/screenshots shows them, into PNG
// files of the 640 x 200 screen: the front screen after a match against the computer, and
// the host's screen with a QR code. Usage: front_pictures FRONT.png HOST.png
#include <cstdio>
#include <string>

#include "front/front_screen.h"
#include "front/host_screen.h"
#include "front/key_table.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/png_writer.h"

namespace {

bool Write(const std::string& path, const fd::Picture& picture) {
  std::string error;
  if (fd::WritePng(path, picture, &error)) return true;
  std::fprintf(stderr, "front_pictures: %s: %s\n", path.c_str(), error.c_str());
  return false;
}

// The front screen as it comes back after the computer won the only match.
bool WriteFront(const std::string& path) {
  fd::HeadlessPlatform::Options options;
  for (const char c : std::string("2\r")) {
    options.script.push_back(
        {fd::ScriptItem::Kind::kKey, fd::KeyPress::Char(static_cast<std::uint8_t>(c)), 0, {}});
  }
  fd::HeadlessPlatform platform(std::move(options));
  fd::front::FrontSetup setup;
  setup.lowestLevel = 1;
  setup.highestLevel = 5;
  setup.defaultLevel = 3;
  setup.settings = fd::front::DefaultSettings(fd::front::GameKeyTable());
  fd::front::FrontScreen screen(platform, setup);
  static_cast<void>(screen.Run(std::nullopt));
  try {
    static_cast<void>(screen.Run(fd::front::LastMatch{"The computer won", "You 0 - 1 Computer"}));
  } catch (const fd::ProgramEnd&) {
    // The script is used up with the screen drawn.
  }
  return Write(path, screen.console().screen().picture());
}

bool WriteHost(const std::string& path) {
  fd::front::HostScreenText text;
  text.state = "Waiting for the other player to join.";
  text.joinLines = {
      "the other player joins with:", "  forestduel --join 192.168.1.20:47650 --code 7K3F-Q9XM",
      "watchers watch with:", "  forestduel --watch 192.168.1.20:47650 --code AH59-9RBN"};
  text.browserLink = "http://192.168.1.20:47650/#code=7K3F-Q9XM";
  text.watchLink = "http://192.168.1.20:47650/#watch=AH59-9RBN";
  fd::front::HostScreen host;
  return Write(path, host.Draw(text));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: front_pictures FRONT.png HOST.png\n");
    return 2;
  }
  return WriteFront(argv[1]) && WriteHost(argv[2]) ? 0 : 1;
}
