// What the online session's cryptography costs: the guest's one memory-hard hash of its
// code (Argon2id, the protocol's cost), and sealing and opening the largest datagram, a
// picture piece, which every picture to every peer pays for.

#include <benchmark/benchmark.h>

#include <vector>

#include "net/packet.h"
#include "net/session_crypto.h"

namespace fd::net {
namespace {

void CodeKeyDerivation(benchmark::State& state) {
  Salt salt{};
  salt.fill(7);
  for (auto _ : state) benchmark::DoNotOptimize(CodeKey(0x1234567890, Role::kGuest, salt));
}
BENCHMARK(CodeKeyDerivation)->Name("CodeKey")->Unit(benchmark::kMillisecond);

PictureChunk LargestPiece() {
  return PictureChunk{9, 8, static_cast<std::uint32_t>(kMaxPictureBytes), 0,
                      std::vector<std::uint8_t>(kChunkBytes, 0x5A)};
}

void SealPiece(benchmark::State& state) {
  Key key{};
  key.fill(1);
  const Message piece = LargestPiece();
  std::uint64_t counter = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Seal(key, ++counter, piece));
}
BENCHMARK(SealPiece)->Name("SealPicturePiece")->Unit(benchmark::kMicrosecond);

void OpenPiece(benchmark::State& state) {
  Key key{};
  key.fill(1);
  const std::vector<std::uint8_t> sealed = Seal(key, 1, LargestPiece());
  const Decoded decoded = Decode(sealed);
  const Sealed& s = std::get<Sealed>(*decoded.datagram);
  for (auto _ : state) benchmark::DoNotOptimize(Open(key, s));
}
BENCHMARK(OpenPiece)->Name("OpenPicturePiece")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace fd::net

BENCHMARK_MAIN();
