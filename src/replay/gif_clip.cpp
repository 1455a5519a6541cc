/*
 * Stores the shown pictures as full arrays of palette indices with start times, then turns them
 * into GIF bytes in memory and, if asked, a file. Add does all the merging, so neighbouring
 * entries always differ. No durations are kept: Encode takes each frame's length from the next
 * entry's start. Encoding leaves the stored pictures as they are, so more can be added afterwards.
 */
#include "replay/gif_clip.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/palette.h"

namespace fd::replay {

namespace {

constexpr int kTransparent = 16;  // the palette entry for "unchanged"
constexpr int kPaletteSize = 32;  // 16 colours and the transparent entry, as a power of two
constexpr std::size_t kPixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

// giflib's output callback. Returning fewer bytes than `length` would count as a write error.
// UserData is the vector given to EGifOpen.
int WriteToVector(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + length);
  return length;
}

// Hundredths of a second for a span of microseconds, as GIF delays count them.
int Hundredths(Micros from, Micros to) {
  // Rounding both ends, not the difference, keeps errors from adding up: starts at 0, 33,333,
  // 66,667 and 100,000 give delays of 3, 4 and 3, exactly 10 in all. The upper limit is what GIF's
  // 16-bit delay field holds.
  return static_cast<int>(
      std::clamp<Micros>((to + 5'000) / 10'000 - (from + 5'000) / 10'000, 1, 65'535));
}

// The source column or row a destination pixel shows: the one under its centre.
int SourceOf(int dest, int destSize, int sourceSize) {
  // With 200 rows stretched to 480, row 2 gives 5 * 200 / 960 = 1 and row 479 gives 959 * 200 /
  // 960 = 199, so the result stays below sourceSize.
  return static_cast<int>((2LL * dest + 1) * sourceSize / (2LL * destSize));
}

struct Box {
  // Starts inside out, so the first changed pixel sets all four edges.
  int left = kScreenWidth, top = kScreenHeight, right = -1, bottom = -1;  // inclusive
  [[nodiscard]] bool empty() const { return right < left; }
};

}  // namespace

GifClip::GifClip(int width, int height)
    : width_(std::clamp(width, 1, 4096)), height_(std::clamp(height, 1, 4096)) {}

void GifClip::Add(const Picture& picture, Micros at) {
  Shown shown;
  shown.at = at;
  shown.colours.resize(kPixels);
  for (std::size_t i = 0; i < kPixels; ++i) {
    const std::uint8_t n = picture.pixels[i] & 15U;
    // Colour 0 is resolved to the background here, so a change of background alone counts as a new
    // picture.
    shown.colours[i] = n == 0 ? static_cast<std::uint8_t>(picture.background & 15U) : n;
  }
  if (!shown_.empty() && shown_.back().colours == shown.colours) return;
  // A picture that stood too short a time gives way to the one after it.
  if (!shown_.empty() && at - shown_.back().at < kShortest) {
    // The newcomer inherits the start, so no time is lost: with A at 0, B at 50,000 and C at
    // 60,000, C replaces B and starts at 50,000.
    const Micros since = shown_.back().at;
    shown_.back() = std::move(shown);
    shown_.back().at = since;
    // If C looks like A, dropping it lets A run on and keeps neighbours different.
    if (shown_.size() >= 2 && shown_[shown_.size() - 2].colours == shown_.back().colours) {
      shown_.pop_back();
    }
    return;
  }
  shown_.push_back(std::move(shown));
}

bool GifClip::Encode(std::vector<std::uint8_t>* out, std::string* error) const {
  out->clear();
  if (shown_.empty()) {
    *error = "no picture to make a GIF of";
    return false;
  }
  int code = 0;
  GifFileType* gif = EGifOpen(out, WriteToVector, &code);
  if (gif == nullptr) {
    *error = std::string("giflib: ") + GifErrorString(code);
    return false;
  }
  // Reads gif->Error before closing, since closing frees `gif`. `out` may be left holding part of
  // a file.
  auto fail = [&](const char* what) {
    *error = std::string("giflib: ") + what + ": " + GifErrorString(gif->Error);
    EGifCloseFile(gif, &code);
    return false;
  };
  std::vector<GifColorType> colours(kPaletteSize);
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    colours[i].Red = static_cast<GifByteType>(kPalette[i] >> 16U);
    colours[i].Green = static_cast<GifByteType>(kPalette[i] >> 8U);
    colours[i].Blue = static_cast<GifByteType>(kPalette[i]);
  }
  ColorMapObject* map = GifMakeMapObject(kPaletteSize, colours.data());
  // Selects GIF89a, which delays, transparency and looping need; it must come before the screen
  // descriptor, which writes the header.
  EGifSetGifVersion(gif, true);
  const int screenOk = EGifPutScreenDesc(gif, width_, height_, 8, 0, map);
  // giflib keeps its own copy of the map, so it can go before the result is checked.
  GifFreeMapObject(map);
  if (screenOk == GIF_ERROR) return fail("screen");
  // Loop for ever: the NETSCAPE2.0 application block with a loop count of 0.
  static constexpr GifByteType kLoopApp[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static constexpr GifByteType kLoopForever[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, sizeof kLoopApp, kLoopApp) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, sizeof kLoopForever, kLoopForever) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif) == GIF_ERROR) {
    return fail("loop");
  }

  std::vector<int> sourceX(static_cast<std::size_t>(width_));
  for (int x = 0; x < width_; ++x)
    sourceX[static_cast<std::size_t>(x)] = SourceOf(x, width_, kScreenWidth);
  std::vector<GifPixelType> line(static_cast<std::size_t>(width_));
  for (std::size_t f = 0; f < shown_.size(); ++f) {
    const std::vector<std::uint8_t>& now = shown_[f].colours;
    const std::vector<std::uint8_t>* before = f == 0 ? nullptr : &shown_[f - 1].colours;
    // The box of destination pixels whose source pixel changed.
    Box box;
    for (int y = 0; y < height_; ++y) {
      const std::size_t row =
          static_cast<std::size_t>(SourceOf(y, height_, kScreenHeight)) * kScreenWidth;
      for (int x = 0; x < width_; ++x) {
        const std::size_t i = row + static_cast<std::size_t>(sourceX[static_cast<std::size_t>(x)]);
        // The first frame has nothing before it, so every pixel counts and the box is the whole
        // picture.
        if (before != nullptr && (*before)[i] == now[i]) continue;
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
    }
    // A change too small to show at this size still takes its time: one unchanged pixel.
    if (box.empty()) box = {0, 0, 0, 0};
    const Micros until = f + 1 < shown_.size() ? shown_[f + 1].at : shown_[f].at + kLastHold;
    GraphicsControlBlock control{};
    // Each frame stays in place under the next, which is what lets transparent pixels show the
    // earlier picture.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = Hundredths(shown_[f].at, until);
    control.TransparentColor = before == nullptr ? NO_TRANSPARENT_COLOR : kTransparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
        GIF_ERROR) {
      return fail("frame control");
    }
    const int boxWidth = box.right - box.left + 1;
    if (EGifPutImageDesc(gif, box.left, box.top, boxWidth, box.bottom - box.top + 1, false,
                         nullptr) == GIF_ERROR) {
      return fail("frame");
    }
    for (int y = box.top; y <= box.bottom; ++y) {
      const std::size_t row =
          static_cast<std::size_t>(SourceOf(y, height_, kScreenHeight)) * kScreenWidth;
      for (int x = box.left; x <= box.right; ++x) {
        const std::size_t i = row + static_cast<std::size_t>(sourceX[static_cast<std::size_t>(x)]);
        // `line` starts at the box's left edge, not at the picture's.
        line[static_cast<std::size_t>(x - box.left)] =
            before != nullptr && (*before)[i] == now[i] ? kTransparent : now[i];
      }
      if (EGifPutLine(gif, line.data(), boxWidth) == GIF_ERROR) return fail("pixels");
    }
  }
  // The handle is gone after this call even on an error, so the message comes from `code` and not
  // through `fail`.
  if (EGifCloseFile(gif, &code) == GIF_ERROR) {
    *error = std::string("giflib: ") + GifErrorString(code);
    return false;
  }
  return true;
}

bool GifClip::Write(const std::string& path, std::string* error) const {
  std::vector<std::uint8_t> bytes;
  // Encoding comes first, so a failure there leaves an existing file untouched.
  if (!Encode(&bytes, error)) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Closing flushes, so the one check below covers opening, writing and flushing.
  file.close();
  if (!file) {
    *error = "cannot write \"" + path + "\"";
    return false;
  }
  return true;
}

}  // namespace fd::replay
