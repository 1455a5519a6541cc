// Checks that the libraries built for the Windows zip link and work under Wine: libsodium
// (authenticated encryption and the password hash), miniupnpc (its reply parser and error
// texts), giflib (a picture written to memory and read back) and, when built, libnatpmp.
// Prints one line naming what worked; exits 1 with the reason on the first failure.
#include <gif_lib.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnperrors.h>
#include <miniupnpc/upnpreplyparse.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef FD_CHECK_NATPMP
#include <natpmp.h>
#endif

namespace {

bool fail(const char* what) {
  std::fprintf(stderr, "libraries check: %s\n", what);
  return false;
}

bool checkSodium() {
  if (sodium_init() < 0) return fail("sodium_init failed");
  std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES> key{};
  std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES> nonce{};
  crypto_aead_xchacha20poly1305_ietf_keygen(key.data());
  randombytes_buf(nonce.data(), nonce.size());
  const std::string message = "player 2 fires";
  std::vector<unsigned char> sealed(message.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long sealedSize = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      sealed.data(), &sealedSize, reinterpret_cast<const unsigned char*>(message.data()),
      message.size(), nullptr, 0, nullptr, nonce.data(), key.data());
  std::vector<unsigned char> opened(message.size());
  unsigned long long openedSize = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(opened.data(), &openedSize, nullptr, sealed.data(),
                                                 sealedSize, nullptr, 0, nonce.data(),
                                                 key.data()) != 0 ||
      std::string(opened.begin(), opened.end()) != message)
    return fail("libsodium did not open what it sealed");
  sealed[3] ^= 1;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(opened.data(), &openedSize, nullptr, sealed.data(),
                                                 sealedSize, nullptr, 0, nonce.data(),
                                                 key.data()) == 0)
    return fail("libsodium opened a changed datagram");

  // The password hash at its smallest cost: the same code and salt give the same key.
  std::array<unsigned char, crypto_pwhash_SALTBYTES> salt{};
  std::array<std::array<unsigned char, 32>, 2> derived{};
  for (auto& out : derived) {
    if (crypto_pwhash(out.data(), out.size(), "7K3F-Q9XM", 9, salt.data(),
                      crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
      return fail("crypto_pwhash failed");
  }
  if (derived[0] != derived[1]) return fail("crypto_pwhash is not repeatable");
  return true;
}

bool checkMiniupnpc() {
  const char* text = strupnperror(718);
  if (text == nullptr || std::strstr(text, "Conflict") == nullptr)
    return fail("miniupnpc has no text for a mapping conflict");
  const std::string reply =
      "<?xml version=\"1.0\"?><s:Envelope><s:Body><u:GetExternalIPAddressResponse>"
      "<NewExternalIPAddress>203.0.113.7</NewExternalIPAddress>"
      "</u:GetExternalIPAddressResponse></s:Body></s:Envelope>";
  NameValueParserData data{};
  ParseNameValue(reply.data(), static_cast<int>(reply.size()), &data);
  const char* address = GetValueFromNameValueList(&data, "NewExternalIPAddress");
  const bool right = address != nullptr && std::string(address) == "203.0.113.7";
  ClearNameValueList(&data);
  if (!right) return fail("miniupnpc did not parse a router's reply");
  // No router among no devices; this brings in its discovery code, which needs Winsock and
  // the IP helper library.
  UPNPUrls urls{};
  IGDdatas igd{};
  std::array<char, 64> lanAddress{};
  return UPNP_GetValidIGD(nullptr, &urls, &igd, lanAddress.data(),
                          static_cast<int>(lanAddress.size())) == 0 ||
         fail("miniupnpc found a router among no devices");
}

// giflib's reader and writer on a byte vector in memory.
struct Memory {
  std::vector<GifByteType> bytes;
  std::size_t readAt = 0;
};
int writeMemory(GifFileType* gif, const GifByteType* data, int size) {
  auto* memory = static_cast<Memory*>(gif->UserData);
  memory->bytes.insert(memory->bytes.end(), data, data + size);
  return size;
}
int readMemory(GifFileType* gif, GifByteType* data, int size) {
  auto* memory = static_cast<Memory*>(gif->UserData);
  const std::size_t left = memory->bytes.size() - memory->readAt;
  const std::size_t take = std::min(left, static_cast<std::size_t>(size));
  std::memcpy(data, memory->bytes.data() + memory->readAt, take);
  memory->readAt += take;
  return static_cast<int>(take);
}

bool checkGiflib() {
  constexpr int width = 4, height = 2;
  std::array<GifByteType, width * height> pixels{0, 1, 2, 3, 3, 2, 1, 0};
  Memory memory;
  int error = 0;
  GifFileType* out = EGifOpen(&memory, writeMemory, &error);
  if (out == nullptr) return fail("EGifOpen failed");
  std::array<GifColorType, 4> colours{{{0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {170, 170, 170}}};
  ColorMapObject* map = GifMakeMapObject(4, colours.data());
  bool written = EGifPutScreenDesc(out, width, height, 2, 0, map) == GIF_OK &&
                 EGifPutImageDesc(out, 0, 0, width, height, false, nullptr) == GIF_OK;
  for (int row = 0; written && row < height; ++row)
    written = EGifPutLine(out, pixels.data() + row * width, width) == GIF_OK;
  GifFreeMapObject(map);
  if (EGifCloseFile(out, &error) != GIF_OK || !written) return fail("giflib could not write");

  GifFileType* in = DGifOpen(&memory, readMemory, &error);
  if (in == nullptr || DGifSlurp(in) != GIF_OK) return fail("giflib could not read back");
  const bool same = in->ImageCount == 1 && in->SWidth == width && in->SHeight == height &&
                    std::memcmp(in->SavedImages[0].RasterBits, pixels.data(), pixels.size()) == 0;
  DGifCloseFile(in, &error);
  return same || fail("giflib read back another picture");
}

#ifdef FD_CHECK_NATPMP
bool checkNatpmp() {
  // Its error texts are declared only under a define of its own, so this asks something
  // that needs no router instead: closing nothing is refused.
  return closenatpmp(nullptr) == NATPMP_ERR_INVALIDARGS || fail("libnatpmp closed nothing");
}
#endif

}  // namespace

int main() {
  if (!checkSodium() || !checkMiniupnpc() || !checkGiflib()) return 1;
#ifdef FD_CHECK_NATPMP
  if (!checkNatpmp()) return 1;
  std::puts("libraries check: libsodium, miniupnpc, giflib and libnatpmp work");
#else
  std::puts("libraries check: libsodium, miniupnpc and giflib work");
#endif
  return 0;
}
