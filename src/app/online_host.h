// A hosted match for the programs: the link bound as the options say, the host's platform
// around the one the match runs on, the lines that tell the others how to join and watch,
// and the figures and record a run leaves behind.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/host_mapping.h"
#include "app/online_options.h"
#include "app/rematch.h"
#include "net/host_link.h"
#include "net/host_platform.h"
#include "platform/headless/key_script.h"
#include "platform/platform.h"

namespace fd {

// This machine's address as others would type it, as well as it can be told.
[[nodiscard]] std::string OwnAddress();

// The lines a host prints: where it listens, then how the other player joins and how
// watchers watch, each naming the program as the person started it.
[[nodiscard]] std::vector<std::string> HostLines(const OnlineOptions& options,
                                                 const std::string& boundTo, std::uint16_t port);

// The lines that give a browser's links to the match: to play, and to watch.
[[nodiscard]] std::vector<std::string> BrowserLines(const OnlineOptions& options,
                                                    std::uint16_t port);

// The host's network figures, for measurements, with the router's port mapping if any.
[[nodiscard]] std::string HostNetJson(net::HostLink& link, const net::HostPlatform& host,
                                      const app::HostMapping* mapping = nullptr);

// How a match that ended at its end screen ended, for the peers.
[[nodiscard]] net::Outcome OutcomeOf(const Match& match);

class OnlineHost {
 public:
  // Binds the port (throws net::BindError) and prints the host's lines on standard output.
  // `wakeInner` ends a sleep of the inner platform early, from any thread.
  OnlineHost(const OnlineOptions& options, Platform& inner, const std::function<void()>& wakeInner,
             std::function<void(const std::string&)> setTitle, Micros runUntil);
  ~OnlineHost();
  OnlineHost(const OnlineHost&) = delete;
  OnlineHost& operator=(const OnlineHost&) = delete;

  [[nodiscard]] Platform& platform();
  [[nodiscard]] net::HostLink& link() { return *link_; }
  [[nodiscard]] const net::HostPlatform& host() const { return *host_; }
  // The router's port mapping, when the host asked for one.
  [[nodiscard]] const app::HostMapping* mapping() const { return mapping_.get(); }

  // The score so far, for the titles.
  void SetScore(const app::Score& score) { score_ = score; }
  // The guest may answer the program's question on the text screen while it is asked.
  void SetGuestAnswers(bool on) { host_->SetGuestAnswers(on); }

  // The run is over: the last picture goes to the peers and they are told how it ended.
  void Finish(const Picture& last, net::Outcome outcome);

 private:
  std::unique_ptr<net::HostLink> link_;
  std::unique_ptr<net::HostPlatform> host_;
  std::unique_ptr<app::HostMapping> mapping_;  // after the link: removed before it closes
  app::Score score_;
};

}  // namespace fd
