// Fuzz target for the host's WebSocket framing: after a browser's upgrade from the host's
// own page, whatever frames (or bytes) a stranger sends, no message larger than 2,048 bytes
// is handed on as a datagram, the server answers with nothing but pongs and a close (never
// more bytes than it was sent, besides its close frame), each a well-formed unmasked frame,
// and it closes. The input is the bytes after the upgrade, as they are.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/web_fuzz_server.h"

namespace {

constexpr const char* kTarget = "web_frame_fuzz";

const std::string kUpgrade =
    "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\n"
    "Upgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// Checks the server's frames: pongs and at most one close, unmasked, each whole.
void CheckFrames(const std::string& frames, std::size_t sent) {
  std::size_t at = 0;
  std::size_t closes = 0;
  while (at < frames.size()) {
    if (frames.size() - at < 2) fd::fuzz::Finding(kTarget, "a frame cut short");
    const auto first = static_cast<std::uint8_t>(frames[at]);
    const auto second = static_cast<std::uint8_t>(frames[at + 1]);
    const unsigned opcode = first & 0x0FU;
    const std::size_t length = second & 0x7FU;
    if ((first & 0x80U) == 0 || (second & 0x80U) != 0 || length > 125) {
      fd::fuzz::Finding(kTarget, "a frame no server should send");
    }
    if (opcode == 0x8) {
      ++closes;
    } else if (opcode != 0xA) {
      fd::fuzz::Finding(kTarget, "a frame that is neither a pong nor a close");
    }
    at += 2 + length;
  }
  if (at != frames.size()) fd::fuzz::Finding(kTarget, "a frame cut short");
  if (closes > 1) fd::fuzz::Finding(kTarget, "more than one close");
  if (frames.size() > sent + 4 + 125) fd::fuzz::Finding(kTarget, "more bytes out than in");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fd::fuzz::WebFuzzServer& server = fd::fuzz::Server();
  const std::string frames(reinterpret_cast<const char*>(data), size);
  const std::string reply = server.Exchange(kUpgrade + frames);
  if (reply.rfind("HTTP/1.1 101 ", 0) != 0) fd::fuzz::Finding(kTarget, "the upgrade was refused");
  const std::size_t head = reply.find("\r\n\r\n");
  if (head == std::string::npos) fd::fuzz::Finding(kTarget, "the upgrade's reply cut short");
  CheckFrames(reply.substr(head + 4), size);
  if (server.largestDatagram > 2048) fd::fuzz::Finding(kTarget, "a message beyond 2,048 bytes");
  return 0;
}
