/*
 * Carries a picture as a few meta bytes and two pixels to a byte, then deflates it, alone or as a
 * difference against another packed picture. Sender and receiver must use the same base: the
 * receiver undoes the difference with the same XOR, and another base would give wrong pixels.
 */
#include "net/picture_codec.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace fd::net {

namespace {

constexpr std::size_t kPixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

// Meta bytes: background, screen kind, cursor shown, cursor row, cursor column.
bool MetaValid(const PackedPicture& p) {
  // Rows and columns count from 1, so a block of zeros is refused.
  return p[0] <= 15 && p[1] <= 1 && p[2] <= 1 && p[3] >= 1 && p[3] <= kTextRows && p[4] >= 1 &&
         p[4] <= kTextColumns;
}

}  // namespace

PackedPicture PackPicture(const Picture& picture) {
  PackedPicture out(kPackedPictureBytes, 0);
  out[0] = static_cast<std::uint8_t>(picture.background & 15U);
  out[1] = picture.screen == ScreenKind::kGraphics ? 1 : 0;
  out[2] = picture.cursorShown ? 1 : 0;
  // Clamped into the range MetaValid asks for, or ExpandPicture would refuse the whole picture.
  out[3] = static_cast<std::uint8_t>(std::clamp(picture.cursorRow, 1, kTextRows));
  out[4] = static_cast<std::uint8_t>(std::clamp(picture.cursorColumn, 1, kTextColumns));
  for (std::size_t i = 0; i < kPixels; i += 2) {
    // The first pixel of a pair takes the high half: values 3 and 12 pack to 0x3C.
    out[kPictureMetaBytes + i / 2] = static_cast<std::uint8_t>(((picture.pixels[i] & 15U) << 4U) |
                                                               (picture.pixels[i + 1] & 15U));
  }
  return out;
}

void UnpackPixels(const PackedPicture& packed, std::span<std::uint8_t> pixels) {
  for (std::size_t i = 0; i < kPixels; i += 2) {
    const std::uint8_t b = packed[kPictureMetaBytes + i / 2];
    pixels[i] = static_cast<std::uint8_t>(b >> 4U);
    pixels[i + 1] = static_cast<std::uint8_t>(b & 15U);
  }
}

Picture UnpackPicture(const PackedPicture& packed, const std::uint8_t* pixels,
                      std::uint64_t version) {
  Picture p;
  // Only the pointer is kept, so the pixels must outlive the Picture.
  p.pixels = pixels;
  p.version = version;
  p.background = packed[0];
  p.screen = packed[1] == 1 ? ScreenKind::kGraphics : ScreenKind::kText;
  p.cursorShown = packed[2] == 1;
  p.cursorRow = packed[3];
  p.cursorColumn = packed[4];
  return p;
}

std::vector<std::uint8_t> CompressPicture(const PackedPicture& picture, const PackedPicture* base) {
  PackedPicture source = picture;
  if (base != nullptr) {
    // Bytes equal in both become 0, and long runs of zeros compress well.
    for (std::size_t i = 0; i < source.size(); ++i) source[i] ^= (*base)[i];
  }
  uLongf size = compressBound(static_cast<uLong>(source.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, source.data(), static_cast<uLong>(source.size()), 6) != Z_OK) {
    return {};
  }
  // compress2 has replaced the bound in size with the length it wrote.
  out.resize(size);
  return out;
}

std::optional<PackedPicture> ExpandPicture(std::span<const std::uint8_t> compressed,
                                           const PackedPicture* base) {
  if (compressed.empty() || compressed.size() > UINT_MAX) return std::nullopt;
  PackedPicture out(kPackedPictureBytes, 0);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  // zlib reads through a non-const pointer but does not write through it.
  stream.next_in =
      const_cast<Bytef*>(compressed.data());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  // Exactly one picture's worth: a stream that ends early, wants more room than out has, or leaves
  // input over is refused.
  const bool whole = result == Z_STREAM_END && stream.avail_out == 0 && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!whole) return std::nullopt;
  if (base != nullptr) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] ^= (*base)[i];
  }
  // Checked only after the XOR, since a difference's own meta bytes may be 0 where a row must be
  // at least 1.
  if (!MetaValid(out)) return std::nullopt;
  return out;
}

}  // namespace fd::net
