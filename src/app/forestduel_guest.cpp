// The browser guest's main: a thin guest in a web page, served by the host itself. It runs
// no match: the same guest session as the native program's (the protocol and its crypto,
// compiled to WebAssembly) speaks to the host over a WebSocket, and the web platform shows
// the host's pictures exactly as the game's own page does, plays the tones and hands over
// the keys typed (by their place on the keyboard) or tapped on the on-screen pad, which go
// to the host as player 2's. The link's fragment holds the code (#code= to play, #watch= to
// watch); without one, or when the host refuses it, the page asks for it. The state (joining,
// playing, the host silent) and the round trip show beside the picture.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/game_keys.h"
#include "net/guest_session.h"
#include "net/join_code.h"
#include "net/packet.h"
#include "platform/web/web_platform.h"

// clang-format off

// The code and role ("P:CODE" or "W:CODE") into `out` (`cap` bytes): the link's, or, with a
// reason to show, the form's.
EM_ASYNC_JS(void, fd_guest_code, (const char* why, char* out, int cap), {
  var got = await Module.fdGuest.code(UTF8ToString(why));
  stringToUTF8(got, out, cap);
});
EM_JS(void, fd_guest_open, (), { Module.fdGuest.open(); });
EM_JS(void, fd_guest_close, (), { Module.fdGuest.close(); });
EM_JS(int, fd_guest_take, (std::uint8_t* out, int cap), { return Module.fdGuest.take(out, cap); });
EM_JS(void, fd_guest_send, (const std::uint8_t* bytes, int size), {
  Module.fdGuest.send(bytes, size);
});
EM_JS(void, fd_guest_status, (const char* kind, const char* state, const char* detail), {
  Module.fdGuest.status(UTF8ToString(kind), UTF8ToString(state), UTF8ToString(detail));
});
EM_JS(void, fd_guest_title, (const char* title), { document.title = UTF8ToString(title); });
// When the page's clock began, microseconds since the epoch.
EM_JS(double, fd_guest_clock_base, (), { return performance.timeOrigin * 1000; });

// clang-format on

namespace {

const fd::net::GuestSession* gSession = nullptr;  // the session now running, for figures

using fd::Micros;
using Phase = fd::net::GuestSession::Phase;

// The loop sleeps until a key, a datagram, the session's next send or at most this long,
// so that a quiet match costs the browser little: the host's pings wake it four times a
// second, and the session sends nothing between them.
constexpr Micros kServeStep = 1'000'000;
// The round trip beside the picture changes at most this often: each change costs the
// browser a layout and a paint.
constexpr Micros kRoundTripShownFor = 5'000'000;
// Pings come four times a second: a host unheard for this long is said to be silent.
constexpr Micros kSilentAfter = 1'500'000;

struct Joining {
  std::uint64_t code = 0;
  fd::net::Role role = fd::net::Role::kGuest;
};

// The code to join with, asking again while what was typed is not a code.
Joining AskCode(std::string why) {
  for (;;) {
    std::array<char, 64> raw{};
    fd_guest_code(why.c_str(), raw.data(), static_cast<int>(raw.size()));
    const std::string answer(raw.data());
    const std::optional<std::uint64_t> code =
        answer.size() > 2 ? fd::net::ParseJoinCode(answer.substr(2)) : std::nullopt;
    if (code) {
      return {*code, answer[0] == 'W' ? fd::net::Role::kWatcher : fd::net::Role::kGuest};
    }
    why =
        "\"" + (answer.size() > 2 ? answer.substr(2) : "") + "\" is not a join code like 7K3F-Q9XM";
  }
}

// Keys the platform hands over, in order.
class Collected final : public fd::KeySink {
 public:
  [[nodiscard]] bool Empty() const override { return keys_.empty(); }
  void Push(fd::KeyPress key) override {
    if (keys_.size() < 64) keys_.push_back(key);
  }
  std::vector<fd::KeyPress> Take() {
    std::vector<fd::KeyPress> out;
    out.swap(keys_);
    return out;
  }

 private:
  std::vector<fd::KeyPress> keys_;
};

std::string Milliseconds(Micros micros) {
  return std::to_string((micros + 500) / 1000) + " ms";
}

// Why a run ended, for the person, or "" while it goes on.
std::string EndOf(const fd::net::GuestSession& session) {
  switch (session.phase()) {
    case Phase::kJoining:
    case Phase::kIn:
      return {};
    case Phase::kOver:
      return "The match is over.";
    case Phase::kRejected:
      switch (session.rejectReason()) {
        case fd::net::RejectReason::kWrongCode:
          return "The host refused the code.";
        case fd::net::RejectReason::kFull:
          return "The match is full.";
        case fd::net::RejectReason::kSeatTaken:
          return "Another guest holds player 2's seat.";
        case fd::net::RejectReason::kVersion:
          break;
      }
      return "The host speaks another protocol version.";
    case Phase::kOtherVersion:
      return "The host speaks protocol version " + std::to_string(session.hostVersion()) +
             ", this page version " + std::to_string(fd::net::kProtocolVersion) + ".";
    case Phase::kHostGone:
      return session.pictureVersion() == 0 ? "No answer from the host for 10 seconds."
                                           : "The host has been silent for 10 seconds.";
  }
  return {};
}

}  // namespace

// The running session's figures as JSON, for measurements (the page's fdGuest.figures()):
// each ping's delay (the host's clock against the session's) and the round trip, and where
// the session's clock stands against the page's, microseconds.
extern "C" EMSCRIPTEN_KEEPALIVE const char* fd_guest_figures() {
  static std::string json;
  json = "{\"clockBaseMicros\":";
  json += std::to_string(static_cast<Micros>(fd_guest_clock_base()));
  json += ",\"roundTripMicros\":";
  json += std::to_string(gSession != nullptr ? gSession->roundTrip() : -1);
  json += ",\"pingDelayMicros\":[";
  if (gSession != nullptr) {
    bool first = true;
    for (const Micros d : gSession->pingDelays()) {
      if (!first) json += ",";
      first = false;
      json += std::to_string(d);
    }
  }
  json += "]}";
  return json.c_str();
}

int main() {
  fd::WebPlatform platform;
  // The session's clock counts from the epoch rather than from the page's start, so that it
  // is later than a host's steady clock on the same machine: a ping's delay (the host's
  // clock against this one) is then recorded, for measurements.
  const auto clockBase = static_cast<Micros>(fd_guest_clock_base());
  std::string why;
  for (;;) {
    const Joining joining = AskCode(why);
    const bool guest = joining.role == fd::net::Role::kGuest;
    if (guest) platform.ShowPad(fd::WebPlatform::PadKeys(fd::kPlayerKeys, 2));
    fd_guest_title(guest ? "Forest Duel: you are player 2 (bottom), online"
                         : "Forest Duel: watching");
    fd_guest_status("joining", "Joining...", "");
    fd::net::GuestSession session({joining.code, joining.role});
    gSession = &session;
    fd_guest_open();
    Collected keys;
    std::vector<std::uint8_t> buffer(fd::net::kMaxDatagram);
    std::uint64_t shown = 0;
    Micros heardAt = platform.Monotonic() + clockBase;
    std::string status;
    std::string roundTrip;
    Micros roundTripShownAt = -kRoundTripShownFor;
    for (;;) {
      const Micros now = platform.Monotonic() + clockBase;
      for (;;) {
        const int n = fd_guest_take(buffer.data(), static_cast<int>(buffer.size()));
        if (n < 0) break;
        heardAt = now;
        session.Receive(std::span(buffer.data(), static_cast<std::size_t>(n)), now);
      }
      session.Tick(now);
      if (session.pictureVersion() != shown) {
        shown = session.pictureVersion();
        platform.Present(session.picture());
      }
      for (const fd::net::ToneEvent& tone : session.TakeTones()) {
        if (tone.hz > 0) {
          platform.StartTone(tone.hz, tone.durationMicros);
        } else {
          platform.StopTone();
        }
      }
      platform.TakeKeys(keys, fd::KeyAsk::kPassive);
      for (const fd::KeyPress key : keys.Take()) {
        if (guest) session.SendKey(fd::kPlayerKeys.AsPlayer(key, 2), now);
      }
      for (const std::vector<std::uint8_t>& d : session.TakeOutgoing()) {
        fd_guest_send(d.data(), static_cast<int>(d.size()));
      }
      const std::string end = EndOf(session);
      if (!end.empty()) {
        fd_guest_close();
        fd_guest_status("ended", end.c_str(), "Reload the page to join again.");
        const bool refused = session.phase() == Phase::kRejected &&
                             session.rejectReason() == fd::net::RejectReason::kWrongCode;
        if (refused) {
          gSession = nullptr;
          why = end;
          break;
        }
        gSession = nullptr;
        return 0;
      }
      std::string kind = "joining";
      std::string state = "Joining...";
      std::string detail;
      if (session.phase() == Phase::kIn) {
        if (now - heardAt >= kSilentAfter) {
          kind = "silent";
          state = "The host is silent";
        } else {
          kind = "playing";
          state = guest ? "Playing: you are player 2 (bottom)" : "Watching";
          if (session.guestAway()) {
            state += "; the other player is silent, the match is held";
          } else if (!session.guestJoined()) {
            state += "; waiting for the other player";
          }
        }
        if (session.roundTrip() >= 0 && now - roundTripShownAt >= kRoundTripShownFor) {
          roundTrip = "Round trip " + Milliseconds(session.roundTrip());
          roundTripShownAt = now;
        }
        detail = roundTrip;
      }
      const std::string line = kind + state + detail;
      if (line != status) {
        status = line;
        fd_guest_status(kind.c_str(), state.c_str(), detail.c_str());
      }
      // Woken again for the session's next send, or to say that the host fell silent.
      Micros due = std::min(session.DueBy(), now + kServeStep);
      if (now - heardAt < kSilentAfter) due = std::min(due, heardAt + kSilentAfter);
      platform.WaitUntil(platform.Monotonic() + std::max<Micros>(1'000, due - now));
    }
  }
}
