#include "app/online_peer.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "app/game_keys.h"
#include "app/rematch.h"
#include "bot/sight.h"
#include "net/guest_link.h"
#include "platform/headless/png_writer.h"
#include "platform/headless/realtime_platform.h"

namespace fd {

namespace {

constexpr Micros kServeStep = 2'000;  // the peer's loop looks at the network this often
// With a front end that a datagram can wake, the loop sleeps this long at most: long enough
// to cost nothing while the match is quiet, short enough for the link's own resends.
constexpr Micros kWokenServeStep = 25'000;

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

// The runner's guest once its script is used up: it fires, waiting for each shot to show in
// its ammunition before the next, reloads when the magazine shows empty and fires again once
// the ammunition shows full; once the match screen is gone it answers the end screen's
// prompt. A key the game passed over (a shot inside its delay) is given again after a
// while. It reads only the pictures, so however late the host's frames run, it keeps
// shooting until the host ends the match.
class FiringRounds {
 public:
  static constexpr Micros kAgainAfter = 300'000;  // an unanswered key goes again

  explicit FiringRounds(std::size_t scriptKeys) : scriptKeys_(scriptKeys) {}

  std::vector<KeyPress> React(const Picture& picture, bool changed, std::size_t keysSent,
                              Micros now) {
    if (keysSent < scriptKeys_) return {};  // the script still has keys to give
    if (changed) sight_ = ReadSight(picture.pixels, picture.screen);
    const PlayerSight& me = sight_.player(2);
    const bool again = now - sentAt_ >= kAgainAfter;
    if (!sight_.match && seenMatch_ && again) {
      // The match is decided: its end screen asks for a line, and Enter gives an empty one.
      sentAt_ = now;
      return {KeyPress::Char('\r')};
    }
    if (!sight_.match || !me.statusRead) return {};
    seenMatch_ = true;
    full_ = std::max(full_, me.ammo);
    if (state_ == State::kShot && me.ammo < shotFrom_) state_ = State::kAim;
    if (state_ == State::kReloading && me.ammo >= full_) state_ = State::kAim;
    if (state_ == State::kAim || again) {
      sentAt_ = now;
      if (me.ammo == 0) {
        state_ = State::kReloading;
        return {kPlayerKeys.KeyFor(2, PlayerAction::kReload)};
      }
      if (state_ != State::kReloading) {
        state_ = State::kShot;
        shotFrom_ = me.ammo;
        return {kPlayerKeys.KeyFor(2, PlayerAction::kFire)};
      }
    }
    return {};
  }

 private:
  enum class State : std::uint8_t { kAim, kShot, kReloading };
  std::size_t scriptKeys_;
  Sight sight_{};
  bool seenMatch_ = false;
  State state_ = State::kAim;
  int shotFrom_ = 0;
  int full_ = 0;
  Micros sentAt_ = 0;
};

}  // namespace

PeerResult RunPeer(const OnlineOptions& options, const PeerRun& run) {
  PeerResult result;
  // A blank picture until one arrives, so a run that never got one still writes one.
  result.pixels.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0);
  result.picture.pixels = result.pixels.data();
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
  const bool woken = run.wake && !run.sleepOnNetwork;
  if (woken) link->SetWake(run.wake);
  const Micros wokenStep = run.wokenServeStep > 0 ? run.wokenServeStep : kWokenServeStep;
  const Micros step = woken ? wokenStep : kServeStep;
  Collected keys;
  std::uint64_t shown = 0;
  std::uint64_t reacted = 0;
  bool matchShown = false;
  std::string title;
  app::ScoreFromPictures score;  // for the title, once a match has been won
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
      switch (link->session().outcome()) {
        case net::Outcome::kPlayer1Won:
          finish(0, "the host ended the match: player 1 won");
          break;
        case net::Outcome::kPlayer2Won:
          finish(0, "the host ended the match: player 2 won");
          break;
        case net::Outcome::kClosed:
          finish(1, "the host closed the match");
          break;
      }
      break;
    }
    if (phase == Phase::kRejected) {
      switch (link->session().rejectReason()) {
        case net::RejectReason::kWrongCode:
          finish(1, "the host at " + where + " refused the code " + options.code);
          break;
        case net::RejectReason::kFull:
          finish(1, "the match at " + where + " is full");
          break;
        case net::RejectReason::kSeatTaken:
          finish(1, "another guest already plays as player 2 at " + where);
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
                    std::to_string(link->session().hostVersion()) + ", this program version " +
                    std::to_string(net::kProtocolVersion));
      break;
    }
    if (phase == Phase::kHostGone) {
      finish(1, shown == 0 && link->session().bytesIn() == 0
                    ? "no answer from the host at " + where + " for 10 seconds"
                    : "the host at " + where + " has been silent for 10 seconds");
      break;
    }
    if (link->pictureVersion() != shown) {
      shown = link->pictureVersion();
      run.front.Present(link->picture());
      score.Saw(link->picture());
    }
    bool keysGiven = false;  // keys the session now holds to send
    if (run.react && role == net::Role::kGuest && shown != 0) {
      for (const KeyPress key :
           run.react(link->picture(), shown != reacted, link->session().keySentAt().size(), now)) {
        keysGiven = link->SendKey(key, now) || keysGiven;
      }
      reacted = shown;
    }
    for (const net::ToneEvent& tone : link->session().TakeTones()) {
      if (tone.hz > 0) {
        run.front.StartTone(tone.hz, tone.durationMicros);
      } else {
        run.front.StopTone();
      }
    }
    if (link->pictureVersion() != 0 && link->picture().screen == ScreenKind::kGraphics) {
      matchShown = true;
    }
    try {
      // A script's keys start once the match shows: the host drops a guest's keys at the
      // briefing, and however long joining took, the script then starts where it should.
      if (!run.keysOnceMatchShows || matchShown) run.front.TakeKeys(keys, KeyAsk::kLine);
    } catch (const ProgramEnd&) {
      finish(0, {});  // the window was closed
      break;
    }
    for (const KeyPress key : keys.Take()) {
      if (role == net::Role::kGuest) {
        keysGiven = link->SendKey(kPlayerKeys.AsPlayer(key, 2), now) || keysGiven;
      }
    }
    // The session only queues a key; it leaves with the next Serve. That one comes now,
    // not after the sleep below, so a key costs the link's time and nothing more.
    if (keysGiven) link->Serve(net::SteadyMicros());
    if (run.setTitle) {
      std::string next;
      // The window says who the person is in the match, and how the link goes.
      const std::string who = role == net::Role::kGuest
                                  ? "Forest Duel: you are player 2 (bottom), online"
                                  : "Forest Duel: watching";
      if (phase == Phase::kJoining) {
        next = "Forest Duel: joining " + where;
      } else if (link->session().guestAway()) {
        next = who + "; the other player is silent, the match is held";
      } else if (!link->session().guestJoined()) {
        next = who + ", waiting for the other player";
      } else if (link->session().roundTrip() < 0) {
        next = who;
      } else {
        next = who + ", " + std::to_string((link->session().roundTrip() + 500) / 1000) + " ms";
      }
      next = app::WithScore(next, score.score());
      if (next != title) {
        title = next;
        run.setTitle(title);
      }
    }
    try {
      if (run.sleepOnNetwork) {
        link->WaitForDatagram(kServeStep);
      } else {
        run.front.WaitUntil(run.front.Monotonic() + step);
      }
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
  result.score = score.score();
  result.bytesIn = link->session().bytesIn();
  result.bytesOut = link->session().bytesOut();
  result.roundTrip = link->session().roundTrip();
  result.keySentAt = link->session().keySentAt();
  result.pingDelays = link->session().pingDelays();
  return result;
}

int RunHeadlessPeer(const OnlineOptions& options, std::vector<ScriptItem> script, Micros keyMicros,
                    const std::optional<std::string>& png,
                    const std::optional<std::string>& state) {
  const auto keys = static_cast<std::size_t>(
      std::count_if(script.begin(), script.end(),
                    [](const ScriptItem& item) { return item.kind == ScriptItem::Kind::kKey; }));
  RealtimePlatform front(RealtimePlatform::Options{std::move(script), 43200.0, keyMicros});
  PeerRun run{front, {}, {}, true, {}, true};
  FiringRounds rounds(keys);
  if (options.fireUntilOver) {
    run.react = [&rounds](const Picture& picture, bool changed, std::size_t sent, Micros now) {
      return rounds.React(picture, changed, sent, now);
    };
  }
  const PeerResult result = RunPeer(options, run);
  if (!result.message.empty()) {
    std::fprintf(result.exitCode == 0 ? stdout : stderr, "forestduel-headless: %s\n",
                 result.message.c_str());
  }
  std::string error;
  bool ok = true;
  if (png) ok = WritePng(*png, result.picture, &error);
  if (ok && state) {
    std::ofstream out(*state, std::ios::binary | std::ios::trunc);
    out << PeerStateJson(result);
    out.close();
    if (!out) {
      ok = false;
      error = "cannot write \"" + *state + "\"";
    }
  }
  if (!ok) {
    std::fprintf(stderr, "forestduel-headless: %s\n", error.c_str());
    return 1;
  }
  return result.exitCode;
}

std::string PeerStateJson(const PeerResult& result) {
  nlohmann::ordered_json j;
  j["exitCode"] = result.exitCode;
  j["message"] = result.message;
  j["pictures"] = result.pictures;
  j["score"] = {result.score.top, result.score.bottom};
  j["bytesIn"] = result.bytesIn;
  j["bytesOut"] = result.bytesOut;
  j["roundTripMicros"] = result.roundTrip;
  j["keySentAt"] = result.keySentAt;
  j["pingDelayMicros"] = result.pingDelays;
  return j.dump(2) + "\n";
}

}  // namespace fd
