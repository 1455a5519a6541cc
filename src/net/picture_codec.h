// Pictures on the wire. A picture travels as a few bytes of what the screen shows besides
// its pixels (background, screen kind, cursor) and its 640 x 200 colour numbers packed two
// to a byte; a difference is that packing XORed with an older picture's, so what did not
// change is zeros; either is then compressed with zlib. Expanding checks everything: the
// exact size, a clean end of the compressed stream, and values a picture can hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace fd::net {

inline constexpr std::size_t kPictureMetaBytes = 5;
inline constexpr std::size_t kPackedPictureBytes =
    kPictureMetaBytes + static_cast<std::size_t>(kScreenWidth) * kScreenHeight / 2;

// A picture packed for the wire: kPackedPictureBytes bytes.
using PackedPicture = std::vector<std::uint8_t>;

[[nodiscard]] PackedPicture PackPicture(const Picture& picture);

// The colour numbers (kScreenWidth x kScreenHeight) of a packed picture, and a Picture that
// shows them; `pixels` must outlive the Picture, and `version` is the caller's.
void UnpackPixels(const PackedPicture& packed, std::span<std::uint8_t> pixels);
[[nodiscard]] Picture UnpackPicture(const PackedPicture& packed, const std::uint8_t* pixels,
                                    std::uint64_t version);

// The compressed bytes of `picture`, as a difference against `base` when there is one.
[[nodiscard]] std::vector<std::uint8_t> CompressPicture(const PackedPicture& picture,
                                                        const PackedPicture* base);

// The picture back from compressed bytes, or nothing when they are not a valid picture (or
// difference against `base`).
[[nodiscard]] std::optional<PackedPicture> ExpandPicture(std::span<const std::uint8_t> compressed,
                                                         const PackedPicture* base);

}  // namespace fd::net
