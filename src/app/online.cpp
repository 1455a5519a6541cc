#include "app/online.h"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <arpa/inet.h>
#include <charconv>
#include <nlohmann/json.hpp>

#include "game/player_keys.h"
#include "net/guest_link.h"
#include "net/join_code.h"

namespace fd {

namespace {

constexpr Micros kServeStep = 2'000;  // the peer's loop looks at the network this often

std::string Utf8(std::uint8_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else {
    out += static_cast<char>(0xC0U | (code >> 6U));
    out += static_cast<char>(0x80U | (code & 0x3FU));
  }
  return out;
}

// Keys the front end hands over, in order.
class Collected final : public KeySink {
 public:
  [[nodiscard]] bool Empty() const override { return keys_.empty(); }
  void Push(KeyPress key) override {
    if (keys_.size() < 64) keys_.push_back(key);
  }
  std::vector<KeyPress> Take() {
    std::vector<KeyPress> out;
    out.swap(keys_);
    return out;
  }

 private:
  std::vector<KeyPress> keys_;
};

}  // namespace

void ParsePeerAddress(const std::string& text, std::string* address, std::uint16_t* port) {
  std::string host = text;
  std::string portText;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos) throw OnlineUsageError{"\"" + text + "\" is not ADDRESS[:PORT]"};
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') throw OnlineUsageError{"\"" + text + "\" is not ADDRESS[:PORT]"};
      portText = text.substr(close + 2);
    }
  } else if (const std::size_t colon = text.rfind(':');
             colon != std::string::npos && text.find(':') == colon) {
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
  }
  if (host.empty()) throw OnlineUsageError{"\"" + text + "\" names no host"};
  *address = host;
  if (portText.empty()) return;
  unsigned value = 0;
  const auto [end, error] =
      std::from_chars(portText.data(), portText.data() + portText.size(), value);
  if (error != std::errc{} || end != portText.data() + portText.size() || value == 0 ||
      value > 65535) {
    throw OnlineUsageError{"\"" + portText + "\" is not a port (1..65535)"};
  }
  *port = static_cast<std::uint16_t>(value);
}

std::uint64_t ParseCodeOption(const std::string& text) {
  const std::optional<std::uint64_t> code = net::ParseJoinCode(text);
  if (!code) {
    throw OnlineUsageError{"--code: \"" + text + "\" is not a join code like 7K3F-Q9XM"};
  }
  return *code;
}

std::string OwnAddress() {
  std::string found = "ADDRESS";
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in in{};
    std::memcpy(&in, a->ifa_addr, sizeof in);
    if ((ntohl(in.sin_addr.s_addr) >> 24U) == 127) continue;
    std::array<char, INET_ADDRSTRLEN> text{};
    if (inet_ntop(AF_INET, &in.sin_addr, text.data(), text.size()) != nullptr) {
      found = text.data();
      break;
    }
  }
  freeifaddrs(list);
  return found;
}

std::string JoinLine(std::uint16_t port, std::uint64_t code) {
  return "forestduel --join " + OwnAddress() + ":" + std::to_string(port) + " --code " +
         net::FormatJoinCode(code);
}

std::string RecordJson(const std::vector<ScriptItem>& record) {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const ScriptItem& item : record) {
    if (item.kind == ScriptItem::Kind::kIdle) {
      j.push_back({{"idle", item.idlePolls / kPollsPerIdleFrame}});
    } else if (item.key.isBreak) {
      j.push_back({{"break", true}});
    } else if (item.key.code == 0) {
      j.push_back({{"scan", item.key.scan}});
    } else {
      j.push_back(Utf8(item.key.code));
    }
  }
  return j.dump(0) + "\n";
}

PeerResult RunPeer(const OnlineOptions& options, const PeerRun& run) {
  PeerResult result;
  const net::Role role =
      options.mode == OnlineOptions::Mode::kJoin ? net::Role::kGuest : net::Role::kWatcher;
  const std::string where = options.address + ":" + std::to_string(options.port);
  std::optional<net::GuestLink> link;
  try {
    link.emplace(net::GuestLink::Options{options.address, options.port,
                                         ParseCodeOption(options.code), role});
  } catch (const net::AddressError& e) {
    result.exitCode = 1;
    result.message = e.what();
    return result;
  }
  Collected keys;
  std::uint64_t shown = 0;
  std::string title;
  auto finish = [&](int code, std::string message) {
    result.exitCode = code;
    result.message = std::move(message);
  };
  for (;;) {
    const Micros now = net::SteadyMicros();
    link->Serve(now);
    using Phase = net::GuestLink::Phase;
    const Phase phase = link->phase();
    if (phase == Phase::kOver) {
      finish(0, {});
      break;
    }
    if (phase == Phase::kRejected) {
      switch (link->rejectReason()) {
        case net::RejectReason::kWrongCode:
          finish(1, "the host at " + where + " refused the code " + options.code);
          break;
        case net::RejectReason::kFull:
          finish(1, "the match at " + where + " is full");
          break;
        case net::RejectReason::kVersion:
          finish(1, "the host at " + where + " speaks another protocol version than " +
                        std::to_string(net::kProtocolVersion));
          break;
      }
      break;
    }
    if (phase == Phase::kOtherVersion) {
      finish(1, "the host at " + where + " speaks protocol version " +
                    std::to_string(link->hostVersion()) + ", this program version " +
                    std::to_string(net::kProtocolVersion));
      break;
    }
    if (phase == Phase::kHostGone) {
      finish(1, shown == 0 && link->bytesIn() == 0
                    ? "no answer from the host at " + where + " for 10 seconds"
                    : "the host at " + where + " has been silent for 10 seconds");
      break;
    }
    if (link->pictureVersion() != shown) {
      shown = link->pictureVersion();
      run.front.Present(link->picture());
    }
    for (const net::ToneEvent& tone : link->TakeTones()) {
      if (tone.hz > 0) {
        run.front.StartTone(tone.hz, tone.durationMicros);
      } else {
        run.front.StopTone();
      }
    }
    try {
      run.front.TakeKeys(keys, KeyAsk::kLine);
    } catch (const ProgramEnd&) {
      finish(0, {});  // the window was closed
      break;
    }
    for (const KeyPress key : keys.Take()) {
      if (role == net::Role::kGuest) link->SendKey(kPlayerKeys.AsPlayer(key, 2), now);
    }
    if (run.setTitle) {
      std::string next;
      const std::string who = role == net::Role::kGuest ? "online" : "watching";
      if (phase == Phase::kJoining) {
        next = "forestduel: joining " + where;
      } else if (link->guestAway()) {
        next = "forestduel: " + who + ", the other player is silent; the match is held";
      } else if (!link->guestJoined()) {
        next = "forestduel: " + who + ", waiting for the other player";
      } else if (link->roundTrip() < 0) {
        next = "forestduel: " + who;
      } else {
        next = "forestduel: " + who + ", " + std::to_string((link->roundTrip() + 500) / 1000) +
               " ms";
      }
      if (next != title) {
        title = next;
        run.setTitle(title);
      }
    }
    try {
      run.front.WaitUntil(run.front.Monotonic() + kServeStep);
    } catch (const ProgramEnd&) {
      finish(0, {});
      break;
    }
  }
  const Picture last = link->picture();
  result.pixels.assign(last.pixels, last.pixels + kScreenWidth * kScreenHeight);
  result.picture = last;
  result.picture.pixels = result.pixels.data();
  result.pictures = link->pictureVersion();
  result.bytesIn = link->bytesIn();
  result.bytesOut = link->bytesOut();
  result.roundTrip = link->roundTrip();
  result.keySentAt = link->keySentAt();
  return result;
}

std::string PeerStateJson(const PeerResult& result) {
  nlohmann::ordered_json j;
  j["exitCode"] = result.exitCode;
  j["message"] = result.message;
  j["pictures"] = result.pictures;
  j["bytesIn"] = result.bytesIn;
  j["bytesOut"] = result.bytesOut;
  j["roundTripMicros"] = result.roundTrip;
  j["keySentAt"] = result.keySentAt;
  return j.dump(2) + "\n";
}

std::string HostNetJson(net::HostLink& link) {
  nlohmann::ordered_json j;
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
  return j.dump(2) + "\n";
}

}  // namespace fd
