/*
 * Derives keys from session codes, seals and opens datagrams under them, and checks join proofs,
 * cookies and replayed counters. A code passes through CodeKey once, and Derive then hashes that
 * result into a proof key or two directional keys, with a label keeping them apart. Sealing and
 * opening both rebuild the associated data with SealedData, so the two sides agree only if type,
 * random and counter match. Apart from ReplayWindow nothing here keeps state: callers supply
 * counters and times, and must consult the window themselves, since opening a datagram does not.
 */
#include "net/session_crypto.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace fd::net {

namespace {

using XNonce = std::array<std::uint8_t, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES>;

// The nonce of a counter: its eight bytes, little-endian, then zeros. Each key belongs to
// one direction of one session, so a counter never comes twice under one key.
XNonce NonceOf(std::uint64_t counter) {
  XNonce n{};
  // Counter 258 gives the bytes 2, 1, 0 and so on, whatever the machine's own byte order.
  for (unsigned i = 0; i < 8; ++i) n[i] = static_cast<std::uint8_t>(counter >> (8U * i));
  return n;
}

// What a sealed datagram's tag covers besides its ciphertext: everything before it, which
// is the prefix, then (in an Opening) the host's random, then the counter.
std::vector<std::uint8_t> SealedData(WireType type, std::span<const std::uint8_t> random,
                                     std::uint64_t counter) {
  // Filled in a buffer of the largest size first: GCC 12 takes a vector grown past its
  // four-byte prefix for a write out of bounds.
  std::array<std::uint8_t, 4 + kRandomBytes + 8> buffer{'F', 'D', kProtocolVersion,
                                                        static_cast<std::uint8_t>(type)};
  // An empty random, as in a plain sealed datagram, leaves 4 + 0 + 8 = 12 bytes; the clamp keeps a
  // longer span from running past the buffer.
  const std::size_t randomBytes = std::min(random.size(), kRandomBytes);
  std::copy_n(random.begin(), randomBytes, buffer.begin() + 4);
  for (unsigned i = 0; i < 8; ++i) {
    buffer[4 + randomBytes + i] = static_cast<std::uint8_t>(counter >> (8U * i));
  }
  return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(4 + randomBytes + 8)};
}

// Takes the header by value and grows it into the whole datagram: header, ciphertext, tag. The
// caller must not use a counter twice with one key, because a repeated nonce breaks
// XChaCha20-Poly1305.
std::vector<std::uint8_t> SealAfter(const Key& key, std::vector<std::uint8_t> ad,
                                    std::uint64_t counter, std::span<const std::uint8_t> plain) {
  const XNonce nonce = NonceOf(counter);
  const std::size_t head = ad.size();
  // Resizing may move the storage, so it comes before any pointer into the vector is taken. The
  // cipher then writes its plain.size() + kTagBytes bytes behind the header, which it reads in
  // place as associated data.
  ad.resize(head + plain.size() + kTagBytes);
  unsigned long long boxBytes = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(ad.data() + head, &boxBytes, plain.data(),
                                             plain.size(), ad.data(), head, nullptr, nonce.data(),
                                             key.data());
  return ad;
}

std::optional<Message> OpenBox(const Key& key, std::span<const std::uint8_t> ad,
                               const Sealed& sealed) {
  // A plaintext has at least its type byte, so a box holding a tag alone is refused before any
  // decryption.
  if (sealed.box.size() < kTagBytes + 1) return std::nullopt;
  const XNonce nonce = NonceOf(sealed.counter);
  std::array<std::uint8_t, kMaxDatagram> plain{};
  unsigned long long plainBytes = 0;
  // The size test must stay first: decryption writes into the fixed buffer, and the short circuit
  // keeps an oversized box from reaching it.
  if (sealed.box.size() > plain.size() ||
      crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plainBytes, nullptr,
                                                 sealed.box.data(), sealed.box.size(), ad.data(),
                                                 ad.size(), nonce.data(), key.data()) != 0) {
    return std::nullopt;
  }
  return DecodeMessage(std::span(plain.data(), static_cast<std::size_t>(plainBytes)));
}

Key Derive(const Key& codeKey, const char (&label)[9], const PeerNonce& nonce, const Cookie& cookie,
           std::span<const std::uint8_t> random) {
  // Only the label's eight characters are hashed, not its closing zero. The label, nonce and
  // cookie have fixed sizes, so the fields cannot run into each other even though the random at
  // the end may be empty.
  std::vector<std::uint8_t> input(label, label + 8);
  input.insert(input.end(), nonce.begin(), nonce.end());
  for (unsigned i = 0; i < 4; ++i)
    input.push_back(static_cast<std::uint8_t>(cookie.time >> (8U * i)));
  input.insert(input.end(), cookie.mac.begin(), cookie.mac.end());
  input.insert(input.end(), random.begin(), random.end());
  Key out{};
  crypto_generichash(out.data(), out.size(), input.data(), input.size(), codeKey.data(),
                     codeKey.size());
  return out;
}

std::array<std::uint8_t, kMacBytes> CookieMac(const Key& secret,
                                              std::span<const std::uint8_t> address,
                                              std::uint32_t time, const PeerNonce& nonce) {
  // The address may vary in length, but the time and nonce after it do not, so two different
  // triples never give the same input.
  std::vector<std::uint8_t> input(address.begin(), address.end());
  for (unsigned i = 0; i < 4; ++i) input.push_back(static_cast<std::uint8_t>(time >> (8U * i)));
  input.insert(input.end(), nonce.begin(), nonce.end());
  std::array<std::uint8_t, kMacBytes> mac{};
  crypto_generichash(mac.data(), mac.size(), input.data(), input.size(), secret.data(),
                     secret.size());
  return mac;
}

}  // namespace

void StartCrypto() {
  // sodium_init returns 1 when the library is already running, so repeated calls pass; only a
  // negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

void RandomFill(std::span<std::uint8_t> out) {
  StartCrypto();
  randombytes_buf(out.data(), out.size());
}

Key CodeKey(std::uint64_t code, Role role, const Salt& salt) {
  StartCrypto();
  // The password: a label, the role, then the code's 40 bits. The two codes are
  // independent random numbers, so one role's key says nothing of the other's.
  std::array<char, 16> full{
      'f', 'o', 'r', 'e', 's', 't', 'd', 'u', 'e', 'l', static_cast<char>(role)};
  // Ten letters and the role fill bytes 0 to 10, and the code's low five bytes fill 11 to 15. Bits
  // of the code above the fortieth are ignored.
  for (unsigned i = 0; i < 5; ++i) full[11 + i] = static_cast<char>(code >> (8U * i));
  Key out{};
  if (crypto_pwhash(out.data(), out.size(), full.data(), full.size(), salt.data(), kCodeHashOps,
                    kCodeHashBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("not enough memory to derive the session key");
  }
  sodium_memzero(full.data(), full.size());
  return out;
}

Key ProofKey(const Key& codeKey, const PeerNonce& nonce, const Cookie& cookie) {
  return Derive(codeKey, "fd3 join", nonce, cookie, {});
}

SessionKeys DeriveSessionKeys(const Key& codeKey, const PeerNonce& nonce, const Cookie& cookie,
                              const HostRandom& random) {
  return SessionKeys{Derive(codeKey, "fd3 c->h", nonce, cookie, random),
                     Derive(codeKey, "fd3 h->c", nonce, cookie, random)};
}

Tag JoinProof(const Key& proofKey, const Join& join) {
  const std::vector<std::uint8_t> ad = JoinProofData(join);
  // Counter 0 is fixed here, while ReplayWindow refuses it for datagrams; the proof key also has a
  // label of its own.
  const XNonce nonce = NonceOf(0);
  Tag tag{};
  unsigned long long tagBytes = 0;
  // Nothing is encrypted: the tag alone is the proof. libsodium still wants buffers.
  std::array<std::uint8_t, 1> none{};
  crypto_aead_xchacha20poly1305_ietf_encrypt_detached(none.data(), tag.data(), &tagBytes,
                                                      none.data(), 0, ad.data(), ad.size(), nullptr,
                                                      nonce.data(), proofKey.data());
  return tag;
}

bool JoinProofHolds(const Key& proofKey, const Join& join) {
  const std::vector<std::uint8_t> ad = JoinProofData(join);
  const XNonce nonce = NonceOf(0);
  std::array<std::uint8_t, 1> none{};
  // Recomputes the tag over the received Join and compares; a result of 0 means that it matched.
  return crypto_aead_xchacha20poly1305_ietf_decrypt_detached(
             none.data(), nullptr, none.data(), 0, join.proof.data(), ad.data(), ad.size(),
             nonce.data(), proofKey.data()) == 0;
}

std::vector<std::uint8_t> Seal(const Key& key, std::uint64_t counter, const Message& message) {
  return SealBytes(key, counter, EncodeMessage(message));
}

std::vector<std::uint8_t> SealBytes(const Key& key, std::uint64_t counter,
                                    std::span<const std::uint8_t> plain) {
  return SealAfter(key, SealedData(WireType::kSealed, {}, counter), counter, plain);
}

std::optional<Message> Open(const Key& key, const Sealed& sealed) {
  // The associated data is rebuilt from the counter the datagram claims, so altering that counter
  // changes both nonce and tag input, and opening fails.
  return OpenBox(key, SealedData(WireType::kSealed, {}, sealed.counter), sealed);
}

std::vector<std::uint8_t> SealOpening(const Key& key, const HostRandom& random,
                                      std::uint64_t counter, const Message& message) {
  return SealAfter(key, SealedData(WireType::kOpening, random, counter), counter,
                   EncodeMessage(message));
}

std::optional<Message> OpenOpening(const Key& key, const Opening& opening) {
  return OpenBox(key, SealedData(WireType::kOpening, opening.random, opening.sealed.counter),
                 opening.sealed);
}

Cookie MakeCookie(const Key& secret, std::span<const std::uint8_t> address, std::uint32_t time,
                  const PeerNonce& nonce) {
  return Cookie{time, CookieMac(secret, address, time, nonce)};
}

// The MAC is recomputed from the time inside the cookie, so the host need not store cookies it
// handed out. Whether that time is too old is not judged here.
bool CookieHolds(const Key& secret, std::span<const std::uint8_t> address, const Cookie& cookie,
                 const PeerNonce& nonce) {
  const auto mac = CookieMac(secret, address, cookie.time, nonce);
  // sodium_memcmp takes the same time wherever the bytes differ, so timing does not show how much
  // of a guessed MAC was right.
  return sodium_memcmp(mac.data(), cookie.mac.data(), mac.size()) == 0;
}

bool ReplayWindow::Fresh(std::uint64_t counter) const {
  // Zero is also the starting value of highest_, so valid counters begin at 1.
  if (counter == 0) return false;
  if (counter > highest_) return true;
  const std::uint64_t age = highest_ - counter;
  // With highest_ at 100, counter 37 has age 63 and is looked up, while 36 has age 64 and is
  // refused. Testing the age first also avoids an undefined shift by 64 or more.
  return age < 64 && ((seen_ >> age) & 1U) == 0;
}

void ReplayWindow::Take(std::uint64_t counter) {
  if (counter > highest_) {
    const std::uint64_t shift = counter - highest_;
    // Moves the old marks to their new ages: after 5, taking 8 shifts by 3 and leaves bits 0 and 3
    // set. A jump of 64 or more clears the map, as that shift would be undefined.
    seen_ = shift >= 64 ? 0 : seen_ << shift;
    highest_ = counter;
    seen_ |= 1U;
  } else {
    // Relies on Fresh having accepted the counter, which keeps this shift below 64.
    seen_ |= std::uint64_t{1} << (highest_ - counter);
  }
}

}  // namespace fd::net
