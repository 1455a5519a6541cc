#include "app/online_host.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/game_keys.h"
#include "game/match.h"
#include "net/guest_page.h"
#include "net/join_code.h"
#include "net/own_address.h"
#include "platform/os.h"

namespace fd {

namespace {

// Where others reach a host: the address it is bound to, or this machine's own when it is
// bound to every address; an IPv6 address in brackets.
std::string JoinAddress(const OnlineOptions& options) {
  std::string where = options.bind.empty() || options.bind == "::" || options.bind == "0.0.0.0"
                          ? OwnAddress()
                          : options.bind;
  if (where.find(':') != std::string::npos) where = "[" + where + "]";
  return where;
}

// The browser guest's page from the first folder that holds it (FD_GUEST_PAGE, when set,
// before the usual ones), and the folders looked in.
struct FoundPage {
  std::vector<net::WebFile> files;
  std::vector<std::string> looked;
};
FoundPage FindGuestPage() {
  FoundPage found;
  if (const char* dir = std::getenv("FD_GUEST_PAGE"); dir != nullptr && *dir != '\0') {
    found.looked.emplace_back(dir);
  }
  for (std::string& dir : net::GuestPageFolders(os::ProgramPath())) {
    found.looked.push_back(std::move(dir));
  }
  for (const std::string& dir : found.looked) {
    if (std::optional<std::vector<net::WebFile>> files = net::LoadGuestPage(dir)) {
      found.files = std::move(*files);
      break;
    }
  }
  return found;
}

// A host on every address is joined at this machine's IPv6 address too: from a home whose
// IPv4 sits behind a NAT no router maps, IPv6 often still reaches it. Empty when it is not.
std::string ServedIpv6(const OnlineOptions& options, const net::HostLink& link) {
  const bool every = (options.bind.empty() && link.boundTo().find("IPv6") != std::string::npos) ||
                     options.bind == "::";
  return every ? net::OwnIpv6Address() : std::string();
}

}  // namespace

std::string OwnAddress() {
  const std::string own = net::OwnIpv4Address();
  return own.empty() ? "ADDRESS" : own;
}

std::vector<std::string> HostLines(const OnlineOptions& options, const std::string& boundTo,
                                   std::uint16_t port) {
  // A host bound to one address is joined there; one on every address at its own.
  const std::string at = JoinAddress(options) + ":" + std::to_string(port);
  return {
      "hosting on " + boundTo + ", UDP port " + std::to_string(port),
      "the other player joins with: " + options.program + " --join " + at + " --code " +
          options.code,
      "watchers watch with: " + options.program + " --watch " + at + " --code " + options.watchCode,
  };
}

std::vector<std::string> BrowserLines(const OnlineOptions& options, std::uint16_t port) {
  // The codes go in the link's fragment, which a browser never sends to the server.
  const std::string page = "http://" + JoinAddress(options) + ":" + std::to_string(port) + "/";
  return {
      "or in a web browser: " + page + "#code=" + options.code,
      "watchers' browsers: " + page + "#watch=" + options.watchCode,
  };
}

net::Outcome OutcomeOf(const Match& match) {
  // Player 1's health is tested first, as the game tests it.
  if (match.state().player(1).health <= 0) return net::Outcome::kPlayer2Won;
  if (match.state().player(2).health <= 0) return net::Outcome::kPlayer1Won;
  return net::Outcome::kClosed;
}

std::string HostNetJson(net::HostLink& link, const net::HostPlatform& host,
                        const app::HostMapping* mapping) {
  nlohmann::ordered_json j;
  j["guestDropouts"] = link.status().guestDropouts;
  const net::StrangerBytes strangers = link.strangerBytes();
  j["strangerBytesIn"] = strangers.in;
  j["strangerBytesOut"] = strangers.out;
  j["peers"] = nlohmann::ordered_json::array();
  for (const net::PeerStats& p : link.stats()) {
    j["peers"].push_back({{"role", p.role == net::Role::kGuest ? "guest" : "watcher"},
                          {"address", p.address},
                          {"bytesOut", p.bytesOut},
                          {"bytesIn", p.bytesIn},
                          {"peakBytesPerSecond", p.peakBytesPerSecond},
                          {"connectedMicros", p.connectedMicros},
                          {"roundTripMicros", p.roundTripMicros}});
  }
  j["guestKeysTaken"] = nlohmann::ordered_json::array();
  for (const auto& [seq, at] : link.guestKeysTaken()) j["guestKeysTaken"].push_back({seq, at});
  j["idleFrameMicros"] = host.idleFrameMicros();
  if (mapping != nullptr) j["portMapping"] = mapping->Json();
  return j.dump(2) + "\n";
}

OnlineHost::OnlineHost(const OnlineOptions& options, Platform& inner,
                       const std::function<void()>& wakeInner,
                       std::function<void(const std::string&)> setTitle, Micros runUntil) {
  FoundPage page = FindGuestPage();
  const bool havePage = !page.files.empty();
  link_ = std::make_unique<net::HostLink>(net::HostLink::Options{
      options.bind, options.port,
      net::HostCodes{ParseCodeOption(options.code), ParseCodeOption(options.watchCode)}});
  if (wakeInner) link_->SetWake(wakeInner);
  // Browsers are served with the TCP side's shipped limits, which its tests hold to their
  // documented numbers: 16 connections an address, 32 a prefix, 64 in all; 2,048-byte
  // messages; 5 s to prove the code.
  if (havePage) link_->ServeBrowsers(page.files, net::WebServer::Limits{});
  std::vector<std::string> lines = HostLines(options, link_->boundTo(), link_->port());
  if (link_->servingBrowsers()) {
    for (std::string& line : BrowserLines(options, link_->port())) lines.push_back(std::move(line));
  } else if (havePage) {
    lines.push_back("browsers cannot join: " + link_->browserProblem());
  } else {
    // Without the page the program still joins as before; one line says why browsers cannot.
    std::string looked;
    for (const std::string& dir : page.looked) looked += (looked.empty() ? "" : ", ") + dir;
    lines.push_back("browsers cannot join: the guest page is not installed (looked in " + looked +
                    ")");
  }
  const std::string ipv6 = ServedIpv6(options, *link_);
  const std::vector<std::string> lanLines(lines.begin() + 1, lines.end());
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  for (const std::string& line : app::Ipv6Lines(lanLines, ipv6, link_->port())) {
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
  net::HostPlatform::Options host;
  host.fairDelay = options.fairDelay;
  host.setTitle = std::move(setTitle);
  host.joinHint = lines[1].substr(lines[1].find(": ") + 2);
  host.runUntil = runUntil;
  host.pollsPerIdleFrame = kPollsPerIdleFrame;
  std::string joinLines;
  for (const std::string& line : lanLines) joinLines += (joinLines.empty() ? "" : "\n") + line;
  if (!options.portMapping) {
    // Left alone, the router has nothing to say: the ways in are known at once.
    app::JoinWays ways = app::WaysFor(joinLines, ipv6, link_->port());
    ways.routerAsked = false;
    std::printf("%s\n", app::WaysLine(ways).c_str());
    std::fflush(stdout);
  } else {
    // Beside the link, off the game's thread: the first picture never waits for the router.
    mapping_ = std::make_unique<app::HostMapping>(joinLines, link_->port(),
                                                  link_->servingBrowsers(), ipv6);
  }
  host.decorateTitle = [this](std::string title) {
    title = app::WithScore(title, score_);
    return mapping_ ? mapping_->DecorateTitle(std::move(title)) : title;
  };
  host_ = std::make_unique<net::HostPlatform>(inner, *link_, kPlayerKeys, host);
}

OnlineHost::~OnlineHost() = default;

Platform& OnlineHost::platform() {
  return *host_;
}

void OnlineHost::Finish(const Picture& last, net::Outcome outcome) {
  link_->SetPicture(last);
  link_->Finish(2'000'000, outcome);
}

}  // namespace fd
