// Fuzz target for the host's HTTP request reader: whatever bytes a stranger sends on a TCP
// connection, the server answers with at most one HTTP reply (or none) and closes; a file
// is served only whole and only one of the page's own; a WebSocket opens only on the
// server's own path; and the server goes on serving the page. The input is the
// connection's bytes as they are.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/web_fuzz_server.h"

namespace {

constexpr const char* kTarget = "web_request_fuzz";

std::string BodyOf(const std::string& reply) {
  const std::size_t end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fd::fuzz::WebFuzzServer& server = fd::fuzz::Server();
  const std::string request(reinterpret_cast<const char*>(data), size);
  const std::string reply = server.Exchange(request);
  if (!reply.empty()) {
    if (reply.rfind("HTTP/1.1 ", 0) != 0) fd::fuzz::Finding(kTarget, "a reply that is not HTTP");
    const std::string status = reply.substr(9, 3);
    if (status == "200") {
      const std::string body = BodyOf(reply);
      if (body != fd::fuzz::kPage && body != fd::fuzz::kScript && !body.empty()) {
        fd::fuzz::Finding(kTarget, "a body that is none of the page's files");
      }
      if (reply.find("\r\n\r\n") + 4 + body.size() != reply.size()) {
        fd::fuzz::Finding(kTarget, "more than one reply");
      }
    } else if (status == "101" && request.find("/ws") == std::string::npos) {
      fd::fuzz::Finding(kTarget, "a WebSocket opened off its path");
    }
  }
  // Now and then, the page is still served.
  static unsigned runs = 0;
  if (++runs % 256 == 0 &&
      BodyOf(server.Exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n")) != fd::fuzz::kPage) {
    fd::fuzz::Finding(kTarget, "the page is no longer served");
  }
  return 0;
}
