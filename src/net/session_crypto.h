// The cryptography of an online session, all of it libsodium's documented constructions:
// - each code (the player's, the watchers') becomes a key with Argon2id (crypto_pwhash) and
//   the host's per-session salt, so every guess at a code costs one memory-hard hash;
// - a joining peer's proof key is BLAKE2b (keyed crypto_generichash) of that code key over
//   its nonce and its cookie, and proves the code in its Join;
// - the session's two keys (one per direction) are BLAKE2b of the code key over the nonce,
//   the cookie and a fresh random the host draws for each session it opens, so that no Join,
//   however often it is replayed, brings back keys that were used before;
// - every datagram after the handshake is XChaCha20-Poly1305 (crypto_aead_xchacha20poly1305_
//   ietf) under the key of its direction, its nonce the datagram's counter, which the receiver
//   checks against a replay window;
// - a cookie is a keyed BLAKE2b of the address, a time and the peer's nonce under a secret
//   only the host knows.
// No sockets, no clocks: time comes in as a value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "net/packet.h"

namespace fd::net {

inline constexpr std::size_t kKeyBytes = 32;
using Key = std::array<std::uint8_t, kKeyBytes>;

// Argon2id's cost for a code key: about 0.1 s on a desktop of the 2020s (scripts/bench
// measures it). Fixed by the protocol version, so that no one on the path can talk a guest
// down to a cheaper hash.
inline constexpr unsigned long long kCodeHashOps = 3;
inline constexpr std::size_t kCodeHashBytes = std::size_t{64} << 20U;

// Starts libsodium once; throws std::runtime_error when it cannot.
void StartCrypto();

// Fills `out` with random bytes from the system.
void RandomFill(std::span<std::uint8_t> out);

// The key a code gives for a role with this salt: one Argon2id.
[[nodiscard]] Key CodeKey(std::uint64_t code, Role role, const Salt& salt);

// The key a Join's proof is made with, from the code key, the peer's nonce and its cookie.
[[nodiscard]] Key ProofKey(const Key& codeKey, const PeerNonce& nonce, const Cookie& cookie);

// One session's two keys, from the code key, the peer's nonce, its cookie and the host's
// random for this session.
struct SessionKeys {
  Key toHost{};
  Key toPeer{};
};
[[nodiscard]] SessionKeys DeriveSessionKeys(const Key& codeKey, const PeerNonce& nonce,
                                            const Cookie& cookie, const HostRandom& random);

// A Join's proof: the AEAD tag of nothing under the proof key with counter 0, the rest of
// the Join as associated data.
[[nodiscard]] Tag JoinProof(const Key& proofKey, const Join& join);
[[nodiscard]] bool JoinProofHolds(const Key& proofKey, const Join& join);

// A whole sealed datagram carrying `message` with this counter (>= 1).
[[nodiscard]] std::vector<std::uint8_t> Seal(const Key& key, std::uint64_t counter,
                                             const Message& message);
// The same for a plaintext given as bytes (a type byte and a body), well formed or not.
[[nodiscard]] std::vector<std::uint8_t> SealBytes(const Key& key, std::uint64_t counter,
                                                  std::span<const std::uint8_t> plain);
// The message inside, or nothing when it does not authenticate or does not decode.
[[nodiscard]] std::optional<Message> Open(const Key& key, const Sealed& sealed);

// A whole Opening: the host's random, then `message` sealed under `key` (the to-peer key
// derived with that random) with this counter; the random is covered by the tag too.
[[nodiscard]] std::vector<std::uint8_t> SealOpening(const Key& key, const HostRandom& random,
                                                    std::uint64_t counter, const Message& message);
[[nodiscard]] std::optional<Message> OpenOpening(const Key& key, const Opening& opening);

// The cookie MAC over an address (as bytes), a time and a nonce.
[[nodiscard]] Cookie MakeCookie(const Key& secret, std::span<const std::uint8_t> address,
                                std::uint32_t time, const PeerNonce& nonce);
[[nodiscard]] bool CookieHolds(const Key& secret, std::span<const std::uint8_t> address,
                               const Cookie& cookie, const PeerNonce& nonce);

// The counters of one direction already taken: the highest, and a bitmap of the 64 below it
// (as IPsec and DTLS keep). A counter is taken once; one older than the window is refused.
class ReplayWindow {
 public:
  [[nodiscard]] bool Fresh(std::uint64_t counter) const;
  // Marks a counter taken; call only after its datagram authenticated.
  void Take(std::uint64_t counter);

 private:
  std::uint64_t highest_ = 0;
  std::uint64_t seen_ = 0;  // bit i: highest_ - i was taken
};

}  // namespace fd::net
