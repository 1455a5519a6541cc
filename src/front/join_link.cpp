/*
 * Recognises the accepted forms by word count: one word that looks like a link goes to ReadUrl,
 * two are tried as address and code, and anything else goes to ReadJoinLine. The words are views
 * into the caller's text; the address and code are copied only when a JoinTarget is filled.
 */
#include "front/join_link.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace fd::front {

namespace {

constexpr std::string_view kScheme = "http://";
constexpr std::size_t kMaxCodeLength = 32;  // characters, dashes included

// The cast matters because isalnum is undefined for negative char values. Brackets, colons and the
// percent sign let IPv6 forms through.
bool AddressChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == ':' || c == '-' ||
         c == '[' || c == ']' || c == '%' || c == '_';
}

// The empty check is needed because all_of holds for an empty range.
bool IsAddress(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), AddressChar);
}

bool IsCode(std::string_view text) {
  return !text.empty() && text.size() <= kMaxCodeLength &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
         });
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() &&
         std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) ++at;
    std::size_t end = at;
    while (end < text.size() && std::isspace(static_cast<unsigned char>(text[end])) == 0) ++end;
    // Trailing spaces leave end equal to at, which would otherwise add an empty word and upset the
    // counts.
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// "http://ADDRESS[:PORT][/]#code=CODE" or "#watch=CODE".
std::optional<JoinTarget> ReadUrl(std::string_view url) {
  // Relies on the caller having matched the scheme, in either case; remove_prefix past the end
  // would be undefined.
  url.remove_prefix(kScheme.size());
  const std::size_t hash = url.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  std::string_view address = url.substr(0, hash);
  // Only one slash goes; a path or a second slash stays and fails IsAddress.
  if (!address.empty() && address.back() == '/') address.remove_suffix(1);
  const std::string_view fragment = url.substr(hash + 1);
  JoinTarget target;
  std::string_view code;
  if (fragment.starts_with("code=")) {
    code = fragment.substr(5);
  } else if (fragment.starts_with("watch=")) {
    code = fragment.substr(6);
    target.watch = true;
  }
  // A fragment with neither prefix leaves code empty, which IsCode refuses.
  if (!IsAddress(address) || !IsCode(code)) return std::nullopt;
  target.address = address;
  target.code = code;
  return target;
}

// The host's join line: [PROGRAM] --join|--watch ADDRESS --code CODE.
std::optional<JoinTarget> ReadJoinLine(std::vector<std::string_view> words) {
  // With a program name the line has five words, four once it is dropped; without one it has four
  // already.
  if (!words.empty() && !words.front().starts_with("--")) words.erase(words.begin());
  if (words.size() != 4 || words[2] != "--code") return std::nullopt;
  if (words[0] != "--join" && words[0] != "--watch") return std::nullopt;
  if (!IsAddress(words[1]) || !IsCode(words[3])) return std::nullopt;
  return JoinTarget{words[0] == "--watch", std::string(words[1]), std::string(words[3])};
}

}  // namespace

bool LooksLikeLink(std::string_view text) {
  return StartsWithNoCase(text, kScheme);
}

std::optional<JoinTarget> ReadJoinLink(std::string_view text) {
  if (text.size() > kMaxLinkLength) return std::nullopt;
  const std::vector<std::string_view> words = Words(text);
  if (words.size() == 1 && LooksLikeLink(words[0])) return ReadUrl(words[0]);
  if (words.size() == 2 && IsAddress(words[0]) && IsCode(words[1])) {
    return JoinTarget{false, std::string(words[0]), std::string(words[1])};
  }
  return ReadJoinLine(words);
}

}  // namespace fd::front
