// What a person pastes or types to join a hosted match: the link the host prints for a
// browser, "http://ADDRESS:PORT/#code=CODE" (or "#watch=CODE" to watch), the address and
// the code apart ("ADDRESS[:PORT] CODE"), or the whole join line the host prints
// ("forestduel --join ADDRESS:PORT --code CODE"). Only the shape is read here; the address
// and the code are checked as the command line checks them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fd::front {

// The longest text read as a link, characters; a line editor holds no more.
inline constexpr std::size_t kMaxLinkLength = 255;

struct JoinTarget {
  bool watch = false;   // the watch code was given: watch, do not play
  std::string address;  // "ADDRESS", "ADDRESS:PORT" or "[IPv6]:PORT", as given
  std::string code;     // as given (case and dashes are the code reader's business)
  friend bool operator==(const JoinTarget&, const JoinTarget&) = default;
};

// Nothing when the text has none of those shapes, holds a character no address or code
// has, or is longer than kMaxLinkLength.
[[nodiscard]] std::optional<JoinTarget> ReadJoinLink(std::string_view text);

// Whether the text is a link ("http://..."), so that --join knows to read it as one.
[[nodiscard]] bool LooksLikeLink(std::string_view text);

}  // namespace fd::front
