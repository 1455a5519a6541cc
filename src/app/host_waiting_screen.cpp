#include "app/host_waiting_screen.h"

#include <utility>

namespace fd::app {

namespace {

// "label: text" -> text.
std::string AfterLabel(const std::string& line) {
  const std::size_t colon = line.find(": ");
  return colon == std::string::npos ? line : line.substr(colon + 2);
}

}  // namespace

front::HostScreenText HostScreenTextOf(const std::vector<std::string>& hostLines,
                                       const std::vector<std::string>& browserLines) {
  front::HostScreenText text;
  // The first line says where the host listens; the others how to join and to watch.
  for (std::size_t i = 1; i < hostLines.size(); ++i) {
    const std::size_t colon = hostLines[i].find(": ");
    if (colon == std::string::npos) continue;
    text.joinLines.push_back(hostLines[i].substr(0, colon + 1));
    text.joinLines.push_back("  " + hostLines[i].substr(colon + 2));
  }
  if (!browserLines.empty()) text.browserLink = AfterLabel(browserLines[0]);
  if (browserLines.size() > 1) text.watchLink = AfterLabel(browserLines[1]);
  return text;
}

void HostWaitingScreen::Attach(const net::HostLink& link, front::HostScreenText text) {
  link_ = &link;
  text_ = std::move(text);
}

void HostWaitingScreen::TakeKeys(KeySink& sink, KeyAsk ask) {
  // Only the hold takes passive keys between the game's own polls; any other ask means the
  // match runs (a tone's wait, the other kPassive caller, ends before its picture changes).
  holding_ = link_ != nullptr && ask == KeyAsk::kPassive && link_->holding();
  // The game may be held before it has shown anything: the hold's screen shows at once.
  if (holding_) ShowHeld();
  inner().TakeKeys(sink, ask);
}

void HostWaitingScreen::Present(const Picture& picture) {
  last_ = picture;
  if (holding_) {
    ShowHeld();
  } else {
    inner().Present(picture);
  }
}

void HostWaitingScreen::ShowHeld() {
  if (last_.screen == ScreenKind::kText || last_.pixels == nullptr) {
    front::HostScreenText text = text_;
    text.state = link_->guestRoundTrip() < 0
                     ? "Waiting for the other player to join."
                     : "The other player is silent: waiting for them to join again.";
    inner().Present(screen_.Draw(text));
    return;
  }
  inner().Present(box_.Over(last_, {"The other player is silent: the match is held.",
                                    "It goes on when they join again with the same link",
                                    "or command. Closing the window ends the match."}));
}

}  // namespace fd::app
