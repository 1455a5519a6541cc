/*
 * Turns the online command-line options into a checked OnlineOptions and runs either side of a
 * network match from it. OnlineHost opens the link, prints the join line and wraps the front end
 * in a HostPlatform that the game then plays on. RunPeer is the other side: one loop that serves
 * the link, shows pictures, plays tones, sends a guest's keys and sleeps until there is more to
 * do. NetworkWaker is the only second thread started here, and it shares with that loop the link
 * and a counter under a mutex. The JSON writers at the end turn the figures of a finished run into
 * text for the output files.
 */
#include "app/online.h"

#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "app/options.h"
#include "game/player_keys.h"
#include "net/guest_link.h"
#include "net/join_code.h"
#include "net/own_address.h"
#include "platform/headless/png_writer.h"
#include "platform/headless/realtime_platform.h"

namespace fd {

namespace {

constexpr Micros kServeStep = 2'000;  // the peer's loop looks at the network this often
// With a front end that a datagram can wake, the loop sleeps this long at most: long enough
// to cost nothing while the match is quiet, short enough for the link's own resends.
constexpr Micros kWokenServeStep = 25'000;

// While the front end sleeps, this thread waits on the network for it and wakes it when a
// datagram comes, so that the window sleeps through quiet times yet shows a picture as soon
// as it arrives. After a wake it waits until the loop has read what came, so it never spins
// on a datagram still waiting to be read.
class NetworkWaker {
 public:
  // `wake` is called on this object's own thread, so it must be callable while the front end
  // sleeps on another. The link is held by reference and must outlive this object.
  NetworkWaker(net::GuestLink& link, std::function<void()> wake)
      : link_(link), wake_(std::move(wake)), thread_([this] { Watch(); }) {}
  // The stop flag is set under the mutex so that Watch cannot miss it between testing its
  // condition and going to sleep. A wait on the network is not cut short by the flag, so the join
  // can take as long as that wait, up to 100 ms.
  ~NetworkWaker() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    served_cv_.notify_one();
    thread_.join();
  }
  NetworkWaker(const NetworkWaker&) = delete;
  NetworkWaker& operator=(const NetworkWaker&) = delete;

  // The loop has read every datagram that had come.
  void Served() {
    {
      const std::lock_guard lock(mutex_);
      ++served_;
    }
    served_cv_.notify_one();
  }

 private:
  // `seen` is the served count at the last look: with seen 4, a count of 5 ends the wait and seen
  // becomes 5. The 100 ms limit keeps the thread from hanging on a loop that is busy elsewhere,
  // and the same limit on the network wait brings it back to the stop flag in quiet times.
  void Watch() {
    std::uint64_t seen = 0;
    for (;;) {
      {
        const std::lock_guard lock(mutex_);
        if (stop_) return;
      }
      if (!link_.WaitForDatagram(100'000)) continue;
      wake_();
      std::unique_lock lock(mutex_);
      served_cv_.wait_for(lock, std::chrono::milliseconds(100),
                          [&] { return stop_ || served_ != seen; });
      seen = served_;
    }
  }

  net::GuestLink& link_;
  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable served_cv_;
  std::uint64_t served_ = 0;
  bool stop_ = false;
  std::thread thread_;  // last, so that it starts once the rest is ready
};

// Encodes the code as the Unicode character of the same number, since the JSON writer refuses text
// that is not valid UTF-8. Two bytes are enough for 0x80 to 0xFF: 0xE4 becomes 0xC3 0xA4.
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
  // At most 64 keys are held between two calls of Take; further ones are dropped, so a burst
  // cannot grow the list without limit.
  void Push(KeyPress key) override {
    if (keys_.size() < 64) keys_.push_back(key);
  }
  // The swap leaves the collector empty, so each key is handed out once.
  std::vector<KeyPress> Take() {
    std::vector<KeyPress> out;
    out.swap(keys_);
    return out;
  }

 private:
  std::vector<KeyPress> keys_;
};

}  // namespace

// Accepts HOST, HOST:PORT, [HOST] and [HOST]:PORT. Without a port, *port is left as it was, so the
// caller must have put its default there. *address is written before the port is checked, so after
// a UsageError it may already have changed.
void ParsePeerAddress(const std::string& text, std::string* address, std::uint16_t* port) {
  std::string host = text;
  std::string portText;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos) throw app::UsageError("\"" + text + "\" is not ADDRESS[:PORT]");
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') throw app::UsageError("\"" + text + "\" is not ADDRESS[:PORT]");
      portText = text.substr(close + 2);
    }
  } else if (const std::size_t colon = text.rfind(':');
             colon != std::string::npos && text.find(':') == colon) {
    // Only a single colon separates a port. Text with several colons and no brackets is taken
    // whole as an IPv6 address, whose last group would otherwise be read as a port.
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
  }
  if (host.empty()) throw app::UsageError("\"" + text + "\" names no host");
  *address = host;
  if (portText.empty()) return;
  // The wider type lets 70000 be read and then refused by the range check instead of wrapping into
  // 16 bits. The comparison with the end of the text refuses trailing characters, as in "80x".
  unsigned value = 0;
  const auto [end, error] =
      std::from_chars(portText.data(), portText.data() + portText.size(), value);
  if (error != std::errc{} || end != portText.data() + portText.size() || value == 0 ||
      value > 65535) {
    throw app::UsageError("\"" + portText + "\" is not a port (1..65535)");
  }
  *port = static_cast<std::uint16_t>(value);
}

std::uint64_t ParseCodeOption(const std::string& text) {
  const std::optional<std::uint64_t> code = net::ParseJoinCode(text);
  if (!code) {
    throw app::UsageError("--code: \"" + text + "\" is not a join code like 7K3F-Q9XM");
  }
  return *code;
}

// When no address of this machine is found, the word ADDRESS stands in the join line for the
// person to replace.
std::string OwnAddress() {
  const std::string own = net::OwnIpv4Address();
  return own.empty() ? "ADDRESS" : own;
}

std::string JoinLine(std::uint16_t port, std::uint64_t code) {
  return "forestduel --join " + OwnAddress() + ":" + std::to_string(port) + " --code " +
         net::FormatJoinCode(code);
}

// The tests run from the special kinds to the plain one: an idle wait, a break, a key with no
// character code, which is written by its scan code, and last a character. An indent of 0 puts
// each item on a line of its own.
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

// Here --host is a bare flag and the port has its own option, while the headless runner's --host
// takes the port as its value. Both sets fill the same OnlineCli, and ReadOnlineOptions tells them
// apart by whether hostFlag or host is set.
void AddWindowOnlineOptions(CLI::App& app, OnlineCli& cli) {
  app.add_flag("--host", cli.hostFlag,
               "Host an online match: the other player joins with the line this prints");
  app::AddText(app, "--port", cli.port,
               "The UDP port to host on (default " + std::to_string(net::kDefaultPort) + ")")
      ->type_name("N");
  app::AddText(app, "--join", cli.join, "Join the match hosted at ADDRESS, as player 2")
      ->type_name("ADDRESS[:PORT]");
  app::AddText(app, "--watch", cli.watch, "Watch the match hosted at ADDRESS")
      ->type_name("ADDRESS[:PORT]");
  app::AddText(app, "--code", cli.code, "The join code the host printed, like 7K3F-Q9XM")
      ->type_name("CODE");
  app.add_flag("--no-fair-delay", cli.noFairDelay,
               "Host: give the host's keys to the game at once, not after the guest's delay");
  app.add_flag("--no-port-mapping", cli.noPortMapping,
               "Host: do not ask the router (UPnP or NAT-PMP) to forward the port");
}

void AddHeadlessOnlineOptions(CLI::App& app, OnlineCli& cli) {
  app::AddText(app, "--host", cli.host, "Host an online match on this UDP port (0: any free one)")
      ->type_name("PORT");
  app::AddText(app, "--join", cli.join, "Join the match hosted at ADDRESS:PORT, as player 2")
      ->type_name("ADDRESS:PORT");
  app::AddText(app, "--watch", cli.watch, "Watch the match hosted at ADDRESS:PORT")
      ->type_name("ADDRESS:PORT");
  app::AddText(app, "--code", cli.code, "The join code, like 7K3F-Q9XM")->type_name("CODE");
  app.add_flag("--no-fair-delay", cli.noFairDelay,
               "Host: give the host's keys to the game at once, not after the guest's delay");
  app.add_flag("--realtime", cli.realtime,
               "Empty polls and waits take real time (the game's clock stays frozen); the "
               "script's keys come one every --key-ms, {\"idle\":N} waits N x 100 ms");
  app::AddValue<Micros>(
      app, "--key-ms", cli.keyMicros,
      [](std::string_view text) {
        // The range is checked in milliseconds and the result kept in microseconds: 150 is stored
        // as 150000.
        return app::ReadWhole("--key-ms", text, 0, 60'000, "milliseconds") * 1000;
      },
      "With --realtime: milliseconds between the script's keys (default 150)")
      ->type_name("MS");
  app::AddValue<double>(
      app, "--max-seconds", cli.maxSeconds,
      [](std::string_view text) {
        return static_cast<double>(app::ReadWhole("--max-seconds", text, 1, 86'400, "seconds"));
      },
      "Host: end the run after this many seconds (default 120)")
      ->type_name("SECONDS");
  app::AddText(app, "--record", cli.record,
               "Host: write the keys the game took as a key script that replays the match")
      ->type_name("FILE");
  app::AddText(app, "--net-state", cli.netState,
               "Host: write the network's figures (bytes, round trips, key times) as JSON")
      ->type_name("FILE");
  app.add_flag("--port-mapping", cli.portMapping,
               "Host: ask the router (UPnP or NAT-PMP) to forward the port, as the game does");
  app.add_flag("--rematch", cli.rematch,
               "Host: after each match ask both players for another, as the game does online");
}

// Checks which options go together and settles the defaults that depend on the mode. With no mode
// chosen, the mode and address keep their defaults. The code is parsed and formatted again, so a
// mistyped one fails here, before any network work, and later users can parse out.code without
// meeting a bad one.
OnlineOptions ReadOnlineOptions(const OnlineCli& cli) {
  OnlineOptions out;
  const int modes = (cli.host || cli.hostFlag ? 1 : 0) + (cli.join ? 1 : 0) + (cli.watch ? 1 : 0);
  if (modes > 1) throw app::UsageError("--host, --join and --watch go one at a time");
  out.fairDelay = !cli.noFairDelay;
  out.maxSeconds = cli.maxSeconds;
  if (modes == 0) {
    if (cli.code) throw app::UsageError("--code goes with --host, --join or --watch");
  }
  if (!(cli.host || cli.hostFlag)) {
    // This comes before the return for a run without a mode, so these flags are refused in a local
    // match as well as in a joined or watched one.
    for (const auto& [given, name] :
         {std::pair{cli.noPortMapping, "--no-port-mapping"},
          std::pair{cli.portMapping, "--port-mapping"}, std::pair{cli.rematch, "--rematch"}}) {
      if (given) throw app::UsageError(std::string(name) + " goes with --host");
    }
  }
  if (modes == 0) return out;
  if (cli.host || cli.hostFlag) {
    out.mode = OnlineOptions::Mode::kHost;
    // The window's hosting maps the port unless told not to; the runner's, which tests and
    // scripts use, only when told to.
    out.portMapping = cli.hostFlag ? !cli.noPortMapping : cli.portMapping;
    // The same for another match: always in the window's online play.
    out.rematch = cli.hostFlag || cli.rematch;
    const std::optional<std::string>& port = cli.host ? cli.host : cli.port;
    if (port) {
      // Port 0, which asks for any free port, is allowed only as the runner's --host value; the
      // window's --port starts at 1. Without a port given, out.port keeps its default.
      out.port = static_cast<std::uint16_t>(
          app::ReadWhole(cli.host ? "--host" : "--port", *port, cli.host ? 0 : 1, 65535, "port"));
    }
    if (cli.code) {
      out.code = net::FormatJoinCode(ParseCodeOption(*cli.code));
    } else {
      out.code = net::FormatJoinCode(net::RandomJoinCode());
    }
    return out;
  }
  out.mode = cli.join ? OnlineOptions::Mode::kJoin : OnlineOptions::Mode::kWatch;
  // out.port holds its default at this point and keeps it when the address names no port.
  ParsePeerAddress(cli.join ? *cli.join : *cli.watch, &out.address, &out.port);
  if (!cli.code)
    throw app::UsageError(std::string(cli.join ? "--join" : "--watch") + " needs --code CODE");
  out.code = net::FormatJoinCode(ParseCodeOption(*cli.code));
  return out;
}

// The order matters. The link comes first, because the join line needs the port it really got,
// which differs from options.port when that is 0. The HostPlatform comes last, because it takes
// the link by reference and a copy of the options filled in above it.
OnlineHost::OnlineHost(const OnlineOptions& options, Platform& inner,
                       const std::function<void()>& wakeInner,
                       std::function<void(const std::string&)> setTitle, Micros runUntil) {
  link_ = std::make_unique<net::HostLink>(
      net::HostLink::Options{"0.0.0.0", options.port, ParseCodeOption(options.code)});
  if (wakeInner) link_->SetWake(wakeInner);
  const std::string line = JoinLine(link_->port(), ParseCodeOption(options.code));
  std::printf("%s\n", line.c_str());
  // Standard output may be buffered when it goes to a pipe or a file; without the flush, a program
  // waiting for the join line might not see it until much later.
  std::fflush(stdout);
  net::HostPlatform::Options host;
  host.fairDelay = options.fairDelay;
  host.setTitle = std::move(setTitle);
  host.joinHint = line;
  host.runUntil = runUntil;
  if (options.portMapping) {
    // Beside the link, off the game's thread: the first picture never waits for the router.
    mapping_ = std::make_unique<app::HostMapping>(options.program, line, link_->port());
  }
  // Called for each title, so it reads the score and the mapping's outcome as they are then. The
  // score goes in first, which leaves the mapping's note at the end. It captures `this`, so the
  // object must stay where it was built.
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

// The last screen is handed over before the link is told to finish, so that it is the picture the
// link holds while closing.
void OnlineHost::Finish(const Picture& last) {
  link_->SetPicture(last);
  link_->Finish(2'000'000);
}

// Runs a guest or watcher until the match ends, the host fails it or the front end ends the
// program. The first and last cases give exit code 0, a failure gives 1 with a message.
// result.picture points into result.pixels: moving the vector keeps that buffer, but a copied
// result would still point at the pixels of the one it was copied from.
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
  std::optional<NetworkWaker> waker;
  // With sleepOnNetwork the loop itself waits on the link, so a second thread waiting there would
  // have no use.
  if (run.wake && !run.sleepOnNetwork) waker.emplace(*link, run.wake);
  const Micros step = waker ? kWokenServeStep : kServeStep;
  Collected keys;
  std::uint64_t shown = 0;
  std::string title;
  auto finish = [&](int code, std::string message) {
    result.exitCode = code;
    result.message = std::move(message);
  };
  for (;;) {
    const Micros now = net::SteadyMicros();
    // Served follows Serve, because the waker must hear of a pass only after its datagrams have
    // been read; told earlier, it would find the same datagram still waiting and wake the loop
    // again.
    link->Serve(now);
    if (waker) waker->Served();
    using Phase = net::GuestLink::Phase;
    const Phase phase = link->phase();
    // This leaves before the Present below, so a picture that came in this same pass reaches the
    // caller only through the result filled in after the loop.
    if (phase == Phase::kOver) {
      finish(0, {});
      break;
    }
    if (phase == Phase::kRejected) {
      // The breaks inside the switch leave only the switch; the one after it ends the loop.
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
      // With no picture shown and no byte received, the host has not answered at all, which points
      // to a wrong address or a blocked port; otherwise it was there and fell silent.
      finish(1, shown == 0 && link->bytesIn() == 0
                    ? "no answer from the host at " + where + " for 10 seconds"
                    : "the host at " + where + " has been silent for 10 seconds");
      break;
    }
    // Versions are compared, not pictures. If several arrived since the last pass, only the newest
    // is presented, and nothing is presented while the version is still 0.
    if (link->pictureVersion() != shown) {
      shown = link->pictureVersion();
      run.front.Present(link->picture());
    }
    // A tone event with a frequency of 0 or less means silence.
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
    // A watcher's keys are taken too, so that they do not pile up, but are dropped. A guest's are
    // turned into player 2's keys, because that is the seat a guest has in the host's match.
    for (const KeyPress key : keys.Take()) {
      if (role == net::Role::kGuest) link->SendKey(kPlayerKeys.AsPlayer(key, 2), now);
    }
    if (run.setTitle) {
      std::string next;
      // The window says who the person is in the match, and how the link goes.
      const std::string who = role == net::Role::kGuest
                                  ? "Forest Duel: you are player 2 (bottom), online"
                                  : "Forest Duel: watching";
      // The first case that holds wins: a match held for a silent player is reported before one
      // still waiting for its guest, and a negative round trip means none has been measured yet.
      if (phase == Phase::kJoining) {
        next = "Forest Duel: joining " + where;
      } else if (link->guestAway()) {
        next = who + "; the other player is silent, the match is held";
      } else if (!link->guestJoined()) {
        next = who + ", waiting for the other player";
      } else if (link->roundTrip() < 0) {
        next = who;
      } else {
        // Adding 500 rounds to the nearest millisecond: 12600 microseconds show as 13 ms.
        next = who + ", " + std::to_string((link->roundTrip() + 500) / 1000) + " ms";
      }
      // The title is built on each pass but set only when its text changes, which spares the
      // window a call every few milliseconds.
      if (next != title) {
        title = next;
        run.setTitle(title);
      }
    }
    try {
      // Either way the sleep is bounded, so the link is served again even when nothing arrives:
      // after 2 ms here or without a waker, after 25 ms with one.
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
  // Joins the waker's thread first, so nothing else uses the link while the figures are read, and
  // `wake` is not called once this function has returned.
  waker.reset();
  const Picture last = link->picture();
  // The link's pixels go away with the link at the return, so they are copied. Assigning `last`
  // brings its pointer along, which is why the pointer is set to the copy again afterwards.
  result.pixels.assign(last.pixels, last.pixels + kScreenWidth * kScreenHeight);
  result.picture = last;
  result.picture.pixels = result.pixels.data();
  result.pictures = link->pictureVersion();
  result.bytesIn = link->bytesIn();
  result.bytesOut = link->bytesOut();
  result.roundTrip = link->roundTrip();
  result.keySentAt = link->keySentAt();
  result.pingDelays = link->pingDelays();
  return result;
}

// The loop sleeps on the network itself, with no waker and no title. A failed run still writes its
// files, with a blank picture if none arrived, and then returns the run's own exit code; a file
// that cannot be written makes it 1.
int RunHeadlessPeer(const OnlineOptions& options, std::vector<ScriptItem> script, Micros keyMicros,
                    const std::optional<std::string>& png,
                    const std::optional<std::string>& state) {
  RealtimePlatform front(RealtimePlatform::Options{std::move(script), 43200.0, keyMicros});
  const PeerResult result = RunPeer(options, PeerRun{front, {}, {}, true});
  if (!result.message.empty())
    std::fprintf(stderr, "forestduel-headless: %s\n", result.message.c_str());
  std::string error;
  bool ok = true;
  if (png) ok = WritePng(*png, result.picture, &error);
  if (ok && state) {
    std::ofstream out(*state, std::ios::binary | std::ios::trunc);
    out << PeerStateJson(result);
    // Closing before the test flushes the buffer, so a full disk shows up in the stream's state.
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

// roundTripMicros is negative when no round trip was measured.
std::string PeerStateJson(const PeerResult& result) {
  nlohmann::ordered_json j;
  j["exitCode"] = result.exitCode;
  j["message"] = result.message;
  j["pictures"] = result.pictures;
  j["bytesIn"] = result.bytesIn;
  j["bytesOut"] = result.bytesOut;
  j["roundTripMicros"] = result.roundTrip;
  j["keySentAt"] = result.keySentAt;
  j["pingDelayMicros"] = result.pingDelays;
  return j.dump(2) + "\n";
}

// The lists start as empty arrays, so a run without peers or guest keys writes [] instead of null.
// Each key taken becomes a pair of its sequence number and time, and portMapping is left out when
// there is no mapping.
std::string HostNetJson(net::HostLink& link, const net::HostPlatform& host,
                        const app::HostMapping* mapping) {
  nlohmann::ordered_json j;
  j["guestDropouts"] = link.status().guestDropouts;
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

}  // namespace fd
