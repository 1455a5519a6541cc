/*
 * Loads the browser page into memory and lists the folders to look for it in. GuestPageFolders
 * only builds paths and never checks that they exist; LoadGuestPage tries one folder and yields
 * either the complete set of files or nothing, so a caller can go down the list until one
 * succeeds.
 */
#include "net/guest_page.h"

#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace fd::net {

namespace {

// The largest file the page has is its WebAssembly, well under this.
constexpr std::uintmax_t kMaxFileBytes = 8U << 20U;

std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload reports a missing file through ec instead of throwing.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string body(static_cast<std::size_t>(size), '\0');
  in.read(body.data(), static_cast<std::streamsize>(body.size()));
  // A file that shrank after it was measured gives a short read and is refused; an empty file
  // passes as an empty body.
  if (in.gcount() != static_cast<std::streamsize>(body.size())) return std::nullopt;
  return body;
}

}  // namespace

std::optional<std::vector<WebFile>> LoadGuestPage(const std::string& dir) {
  struct Part {
    const char* file;
    const char* served;
    const char* type;
  };
  static constexpr Part kParts[] = {
      {"guest.html", "", "text/html; charset=utf-8"},
      {"guest.js", "guest.js", "text/javascript; charset=utf-8"},
      {"guest.wasm", "guest.wasm", "application/wasm"},
  };
  std::vector<WebFile> files;
  for (const Part& part : kParts) {
    std::optional<std::string> body = ReadWhole(std::filesystem::path(dir) / part.file);
    if (!body) return std::nullopt;
    files.push_back(WebFile{part.served, part.type, std::move(*body)});
  }
  return files;
}

std::vector<std::string> GuestPageFolders(const std::string& programPath) {
  const std::filesystem::path program(programPath);
  const std::filesystem::path dir = program.parent_path();
  std::vector<std::string> out;
  out.push_back((dir / "guest").string());
  out.push_back((dir.parent_path() / "share" / "forestduel" / "guest").string());
  // A bare program name has no parent folder, and appending to an empty path would yield a folder
  // called just "-web".
  if (!dir.empty()) {
    std::filesystem::path web = dir;
    // += extends the last name without a separator, so build becomes build-web, where / would give
    // build/-web.
    web += "-web";
    out.push_back((web / "guest").string());
    // The player's build sits beside the main one as its -play build, and so does the web
    // build as its -web: build-play/forestduel finds the page scripts/web wrote in build-web/.
    const std::string name = dir.filename().string();
    constexpr std::string_view kPlay = "-play";
    // Strictly longer, so something is left once the suffix is cut: "build-play" has 10
    // characters, less 5 leaves "build", while a folder named just "-play" is skipped.
    if (name.size() > kPlay.size() &&
        std::string_view(name).substr(name.size() - kPlay.size()) == kPlay) {
      const std::string base = name.substr(0, name.size() - kPlay.size());
      out.push_back((dir.parent_path() / (base + "-web") / "guest").string());
    }
  }
  return out;
}

}  // namespace fd::net
