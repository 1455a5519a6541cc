// What the hosting program adds around the match: the router's port mapping and IPv6
// pinhole as the host words them, which of its addresses it offers, the outside and IPv6
// join lines, the ways in it lists, the score in the titles, and matches one after another.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/host_mapping.h"
#include "app/rematch.h"
#include "console/console.h"
#include "net/ipv6_pinhole.h"
#include "net/own_address.h"
#include "net/port_mapping.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/key_script.h"

namespace fd {
namespace {

TEST(PortMappingWords, ReservedRangesAndTheirEdges) {
  struct Case {
    const char* address;
    bool reserved;
  };
  const Case cases[] = {
      {"8.8.8.8", false},         {"100.63.255.255", false},
      {"100.64.0.0", true},       {"100.127.255.255", true},
      {"100.128.0.0", false},     {"172.15.255.255", false},
      {"172.16.0.1", true},       {"172.31.255.255", true},
      {"172.32.0.0", false},      {"192.168.1.1", true},
      {"192.169.0.1", false},     {"10.1.2.3", true},
      {"11.0.0.1", false},        {"203.0.113.7", true},
      {"203.0.114.7", false},     {"198.51.100.1", true},
      {"198.18.0.1", true},       {"198.20.0.1", false},
      {"169.254.3.4", true},      {"127.0.0.1", true},
      {"0.0.0.0", true},          {"255.255.255.255", true},
      {"223.255.255.255", false}, {"224.0.0.1", true},
      {"256.1.1.1", true},        {"1.2.3", true},
      {"1.2.3.4.5", true},        {"", true},
      {"1.2.3.4 ", true},         {"a.b.c.d", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(net::IsReservedIpv4(c.address), c.reserved) << c.address;
  }
}

// What a router says its outside address is reaches the terminal and the title only when it
// is an address.
TEST(PortMappingWords, OnlyAnAddressIsTakenAsTheOutsideAddress) {
  struct Case {
    const char* said;
    const char* kept;
  };
  const Case cases[] = {
      {"203.0.113.7", "203.0.113.7"},
      {"0.0.0.0", ""},
      {"", ""},
      {"\x1b]0;owned\x07", ""},
      {"1.2.3.4\n", ""},
      {"1.2.3.4; rm", ""},
      {"300.1.1.1", ""},
      {"fe80::1", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(net::OutsideAddress(c.said), c.kept) << c.said;
}

TEST(PortMappingWords, EachOutcomeIsOneLineThatSaysWhatToDo) {
  using net::MappingOutcome;
  using net::MappingWay;
  struct Case {
    MappingOutcome outcome;
    std::vector<std::string> says;  // parts of the line
    std::string note;               // part of the title's note; empty: no note
    bool tcp = false;               // browser guests are served on the same TCP port
  };
  const Case cases[] = {
      {{MappingWay::kTrying, {}, 0, false, {}, -1}, {}, {}},
      {{MappingWay::kUpnp, "198.51.100.7", 47650, false, {}, 1},
       {"(UPnP)", "join at 198.51.100.7:47650"},
       "port mapped by UPnP"},
      {{MappingWay::kNatPmp, "100.64.1.2", 50000, true, {}, 1},
       {"(NAT-PMP)", "join at 100.64.1.2:50000", "another router", "VPN"},
       "another router may stand in front"},
      {{MappingWay::kUpnp, "", 47650, true, {}, 1}, {"did not tell its outside address"}, "UPnP"},
      {{MappingWay::kRefused, {}, 0, false, "UPnP error 718 ConflictInMappingEntry", 1},
       {"would not forward UDP port 47650", "718", "forward UDP port 47650 on the router", "VPN"},
       "refused"},
      {{MappingWay::kNone, {}, 0, false, {}, 1},
       {"no router answered", "within 2 s", "forward UDP port 47650 on the router to this machine",
        "VPN"},
       "no router"},
      {{MappingWay::kNone, {}, 0, false, {}, 1},
       {"no router answered",
        "forward UDP port 47650 and TCP port 47650 (for browsers) on the router to this machine"},
       "no router",
       true},
      {{MappingWay::kRefused, {}, 0, false, "NAT-PMP error -7", 1},
       {"would not forward UDP port 47650", "forward UDP port 47650 and TCP port 47650"},
       "refused",
       true},
      {{MappingWay::kNone, {}, 0, false, {}, 1, false, true},
       {"no router could be asked", "UDP port 47650", "no route to a network"},
       "no router"},
  };
  for (const Case& c : cases) {
    const std::string line = net::MappingLine(c.outcome, 47650, c.tcp);
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find("TCP") != std::string::npos, c.tcp) << "TCP named only when served";
    EXPECT_EQ(line.empty(), c.says.empty());
    for (const std::string& part : c.says) EXPECT_NE(line.find(part), std::string::npos) << part;
    const std::string note = net::MappingTitleNote(c.outcome);
    EXPECT_EQ(note.empty(), c.note.empty()) << note;
    EXPECT_NE(note.find(c.note), std::string::npos) << note;
  }
}

TEST(PortMappingWords, TheJoinLineAtTheOutsideAddress) {
  struct Case {
    std::string line, out;
  };
  const Case cases[] = {
      {"forestduel --join 192.168.1.2:47650 --code 7K3F-Q9XM",
       "forestduel --join 203.0.113.1:50000 --code 7K3F-Q9XM"},
      {"forestduel --join [fe80::1]:47650 --code A\nforestduel --watch 192.168.1.2:47650 --code B",
       "forestduel --join 203.0.113.1:50000 --code A\nforestduel --watch 203.0.113.1:50000 --code "
       "B"},
      {"Forest Duel: hosting, waiting for the other player: forestduel --join 10.0.0.2:47650",
       "Forest Duel: hosting, waiting for the other player: forestduel --join 203.0.113.1:50000"},
      {"open http://192.168.1.2:47650/#code=7K3F-Q9XM",
       "open http://203.0.113.1:50000/#code=7K3F-Q9XM"},
      {"no join line here", "no join line here"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::WithAddress(c.line, "203.0.113.1", 50000), c.out);
}

// Only an IPv6 address that others on the internet can reach earns a join line; the
// documentation prefix counts, so that the namespace tests see what a real home sees.
TEST(OwnAddress, GlobalIpv6AndTheRangesThatStayAtHome) {
  struct Case {
    const char* address;
    bool global;
  };
  const Case cases[] = {
      {"2001:db8::1", true},
      {"2001:db8:1::2", true},
      {"2a00:1450:4001::200e", true},
      {"2001:db7:ffff::1", true},
      {"64:ff9b::c000:201", true},
      {"fbff:ffff::1", true},
      {"fc00::1", false},
      {"fd12:3456:789a::1", false},
      {"fdff:ffff::1", false},
      {"fe80::1", false},
      {"febf:ffff::1", false},
      {"fec0::1", false},
      {"ff02::c", false},
      {"ff0e::1", false},
      {"::1", false},
      {"::", false},
      {"::ffff:192.0.2.1", false},
      {"::192.0.2.1", false},
      {"fe80::1%eth0", false},
      {"2001:db8::1 ", false},
      {"[2001:db8::1]", false},
      {"2001:db8::g", false},
      {"192.0.2.1", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(net::IsGlobalIpv6(c.address), c.global) << c.address;
}

TEST(OwnAddress, TheIpv6LinesRepeatEveryJoinWatchAndLinkLineInBrackets) {
  const std::vector<std::string> lan = {
      "the other player joins with: forestduel --join 192.168.1.2:47650 --code 7K3F-Q9XM",
      "watchers watch with: forestduel --watch 192.168.1.2:47650 --code 4HJ2-M8PQ",
      "or in a web browser: http://192.168.1.2:47650/#code=7K3F-Q9XM",
      "browsers cannot join: the guest page is not installed (looked in /x)",
  };
  const std::vector<std::string> six = app::Ipv6Lines(lan, "2001:db8:1::2", 47650);
  const std::vector<std::string> expected = {
      "over IPv6, the other player joins with: forestduel --join [2001:db8:1::2]:47650 --code "
      "7K3F-Q9XM",
      "over IPv6, watchers watch with: forestduel --watch [2001:db8:1::2]:47650 --code 4HJ2-M8PQ",
      "over IPv6, or in a web browser: http://[2001:db8:1::2]:47650/#code=7K3F-Q9XM",
  };
  EXPECT_EQ(six, expected);
  EXPECT_TRUE(app::Ipv6Lines(lan, "", 47650).empty());
}

TEST(PortMappingWords, EachPinholeOutcomeIsOneLineThatSaysWhatToDo) {
  using net::PinholeOutcome;
  using net::PinholeWay;
  struct Case {
    PinholeOutcome outcome;
    std::vector<std::string> says;  // parts of the line
    std::string note;               // part of the title's note; empty: no note
    bool tcp = false;
  };
  const Case cases[] = {
      {{PinholeWay::kTrying, {}, -1}, {}, {}},
      {{PinholeWay::kOpened, {}, 1},
       {"opened its IPv6 firewall to UDP port 47650", "join at [2001:db8:1::2]:47650"},
       "IPv6 pinhole opened"},
      {{PinholeWay::kOpened, {}, 1, true},
       {"UDP port 47650 and TCP port 47650 (for browsers)", "join at [2001:db8:1::2]:47650"},
       "IPv6 pinhole opened",
       true},
      {{PinholeWay::kFirewallOff, {}, 1},
       {"lets everything in", "[2001:db8:1::2]:47650"},
       "IPv6 open"},
      {{PinholeWay::kRefused, "UPnP error 606 Action not authorized", 1},
       {"would not open", "606", "only if the router's IPv6 firewall lets in UDP port 47650"},
       "IPv6 pinhole refused"},
      {{PinholeWay::kNoControl, {}, 1},
       {"no router answered", "within 2 s", "lets in UDP port 47650 and TCP port 47650"},
       "no IPv6 pinhole",
       true},
  };
  for (const Case& c : cases) {
    const std::string line = net::PinholeLine(c.outcome, "2001:db8:1::2", 47650, c.tcp);
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find("TCP") != std::string::npos, c.tcp) << "TCP named only when served";
    EXPECT_EQ(line.empty(), c.says.empty());
    for (const std::string& part : c.says) EXPECT_NE(line.find(part), std::string::npos) << part;
    const std::string note = net::PinholeTitleNote(c.outcome);
    EXPECT_EQ(note.empty(), c.note.empty()) << note;
    EXPECT_NE(note.find(c.note), std::string::npos) << note;
  }
}

// The ways in are listed once everything the router was asked has settled: those that work
// in the order a guest should try them, then those that may, then those that are not open.
TEST(PortMappingWords, TheWaysInInTheOrderToTryThem) {
  using net::MappingWay;
  using net::PinholeWay;
  const net::MappingOutcome upnp{MappingWay::kUpnp, "203.0.113.1", 47650, false, {}, 1};
  const net::MappingOutcome behind{MappingWay::kUpnp, "100.64.0.7", 47650, true, {}, 1};
  const net::MappingOutcome none{MappingWay::kNone, {}, 0, false, {}, 1};
  const net::PinholeOutcome opened{PinholeWay::kOpened, {}, 1};
  const net::PinholeOutcome refused{PinholeWay::kRefused, "UPnP error 606", 1};
  struct Case {
    app::JoinWays ways;
    std::vector<std::string> inOrder;  // parts of the line, each after the one before
  };
  const std::string lan = "192.168.1.2:47650";
  const std::string six = "[2001:db8:1::2]:47650";
  const Case cases[] = {
      {{lan, six, {}, opened}, {}},
      {{lan, six, upnp, {}}, {}},
      {{lan, six, upnp, opened},
       {"to try in this order", "LAN line (192.168.1.2:47650)",
        "IPv6 line ([2001:db8:1::2]:47650, IPv6 pinhole opened)", "mapped line (203.0.113.1:47650)",
        "not open", "relayed line"}},
      {{lan, "", none, {}},
       {"to try in this order", "LAN line (192.168.1.2:47650)", "not open",
        "IPv6 (this machine has no global IPv6 address)", "mapped line (no router",
        "relayed line"}},
      {{lan, six, behind, refused},
       {"to try in this order", "LAN line", "may work", "IPv6 line ([2001:db8:1::2]:47650",
        "mapped line (100.64.0.7:47650, if no other router", "not open", "relayed line"}},
      // A host that leaves the router alone lists its ways at once, waiting for nothing.
      {{lan, six, {}, {}, false},
       {"to try in this order", "LAN line (192.168.1.2:47650)", "may work",
        "IPv6 line ([2001:db8:1::2]:47650, if the router's IPv6 firewall lets it in)", "not open",
        "mapped line (the router was not asked)", "relayed line"}},
  };
  for (const Case& c : cases) {
    const std::string line = app::WaysLine(c.ways);
    SCOPED_TRACE(line);
    EXPECT_EQ(line.empty(), c.inOrder.empty());
    EXPECT_EQ(line.find('\n'), std::string::npos);
    std::size_t at = 0;
    for (const std::string& part : c.inOrder) {
      const std::size_t found = line.find(part, at);
      ASSERT_NE(found, std::string::npos) << part;
      at = found + part.size();
    }
  }
}

TEST(Rematch, TheScoreInTheTitle) {
  struct Case {
    std::string title;
    app::Score score;
    std::string out;
  };
  const Case cases[] = {
      {"Forest Duel", {0, 0}, "Forest Duel"},
      {"Forest Duel", {2, 1}, "Forest Duel: 2 - 1"},
      {"Forest Duel: you are player 1 (top), online, 12 ms",
       {0, 1},
       "Forest Duel: 0 - 1, you are player 1 (top), online, 12 ms"},
      {"Something else", {1, 0}, "Something else"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::WithScore(c.title, c.score), c.out);
}

TEST(Rematch, AnswersSettleOnANoOrOnEveryYes) {
  struct Case {
    bool both;
    std::vector<std::pair<int, bool>> given;  // player, yes
    bool settled, again;
  };
  const Case cases[] = {
      {true, {{1, true}}, false, false},
      {true, {{2, true}, {2, true}}, false, false},  // one player twice is one answer
      {true, {{1, true}, {2, true}}, true, true},
      {true, {{2, false}}, true, false},
      {true, {{1, true}, {1, false}}, true, false},  // a changed answer replaces the first
      {false, {{0, true}}, true, true},
      {false, {{0, false}}, true, false},
  };
  for (const Case& c : cases) {
    app::RematchAnswers answers(c.both);
    for (const auto& [player, yes] : c.given) answers.Give(player, yes);
    EXPECT_EQ(answers.Settled(), c.settled);
    EXPECT_EQ(answers.Again(), c.again);
  }
  EXPECT_EQ(app::RematchAnswer(KeyPress::Char('Y')), true);
  EXPECT_EQ(app::RematchAnswer(KeyPress::Char('n')), false);
  EXPECT_EQ(app::RematchAnswer(KeyPress::Break()), false);
  EXPECT_EQ(app::RematchAnswer(KeyPress::Char('\r')), std::nullopt);
}

std::string Script(const char* name) {
  std::ifstream in(std::string(FD_SOURCE_ROOT) + "/tests/app/scripts/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Two matches on one machine: each player wins one; the question's other keys wait for the
// next briefing; a no ends the series on the question's screen.
TEST(Rematch, MatchesOneAfterAnotherOnOneConsole) {
  // Each winning script ends with the end screen's Enter. At the question, "x" answers
  // nothing and waits for the next briefing's line, before that script's own Enter.
  std::vector<ScriptItem> script = ParseKeyScript(Script("top-wins.json"));
  for (const char* part : {R"(["x", "y"])", "", R"(["n"])"}) {
    const std::vector<ScriptItem> items =
        *part != 0 ? ParseKeyScript(part) : ParseKeyScript(Script("bottom-wins.json"));
    script.insert(script.end(), items.begin(), items.end());
  }
  HeadlessPlatform platform(HeadlessPlatform::Options{script, 43200.0, 0});
  Console console(platform);
  std::vector<app::Score> scores;
  app::RunMatches({console,
                   platform,
                   {},
                   {},
                   [&scores](const app::Score& s, const Match& m) {
                     scores.push_back(s);
                     EXPECT_TRUE(m.state().player(1).health <= 0 ||
                                 m.state().player(2).health <= 0);
                   },
                   {},
                   {}});
  ASSERT_EQ(scores.size(), 2U);
  EXPECT_EQ(scores[0], (app::Score{1, 0}));
  EXPECT_EQ(scores[1], (app::Score{1, 1}));
  EXPECT_EQ(console.screen().kind(), ScreenKind::kText);
  EXPECT_EQ(console.screen().TextRow(1), "Another match? (Y/N)");
}

// The end screen as the game draws it names its loser to a guest reading the picture, and
// each end screen counts once however many pictures show it; a match's picture names none.
TEST(Rematch, TheEndScreenReadOffThePicture) {
  struct Case {
    const char* script;
    int loser;
  };
  const Case cases[] = {{"top-wins.json", 2}, {"bottom-wins.json", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<ScriptItem> script = ParseKeyScript(Script(c.script));
    script.pop_back();  // the end screen's Enter: the run stops at the end screen
    HeadlessPlatform platform(HeadlessPlatform::Options{script, 43200.0, 0});
    Console console(platform);
    Match match(console);
    app::ScoreFromPictures score;
    try {
      match.OpenMatch();
      for (;;) {
        score.Saw(console.screen().picture());
        match.RunFrame();
      }
    } catch (const ProgramEnd&) {
    }
    EXPECT_EQ(score.score(), (app::Score{}));  // no picture of the match counted
    const Picture end = console.screen().picture();
    EXPECT_EQ(app::EndScreenLoser(end), c.loser);
    score.Saw(end);
    score.Saw(end);
    EXPECT_EQ(score.score(), c.loser == 1 ? (app::Score{0, 1}) : (app::Score{1, 0}));
  }
}

}  // namespace
}  // namespace fd
