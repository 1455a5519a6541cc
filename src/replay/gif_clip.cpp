/*
 * Turns a run of timed pictures into a looping GIF, handing the bytes to a sink as giflib makes
 * them. Pictures wait in a short queue until the time each stands is settled; the front one is
 * then encoded as the pixels that differ from the frame before it, the others left transparent.
 * The first failure stays in error_ and stops further encoding. Call Finish after the last Add: it
 * drains the queue, writes the file's end and reports that first failure.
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

// giflib's output: the clip's sink, which the file's user data points at.
int WriteToSink(GifFileType* gif, const GifByteType* bytes, int length) {
  const auto& sink = *static_cast<const GifClip::Sink*>(gif->UserData);
  // Returning less than `length` is how giflib learns that a write failed.
  return sink(bytes, static_cast<std::size_t>(length)) ? length : 0;
}

// Hundredths of a second for a span of microseconds, as GIF delays count them.
int Hundredths(Micros from, Micros to) {
  // Rounds both ends instead of the difference, so rounding errors don't add up over a clip. Steps
  // at 0, 16,667, 33,333 and 50,000 us give 2, 1 and 2, together the true 5. The upper limit is
  // what GIF's 16-bit delay field holds.
  return static_cast<int>(
      std::clamp<Micros>((to + 5'000) / 10'000 - (from + 5'000) / 10'000, 1, 65'535));
}

// The source column or row a destination pixel shows: the one under its centre.
int SourceOf(int dest, int destSize, int sourceSize) {
  // In whole numbers, (dest + 1/2) * sourceSize / destSize. From 640 to 320, dest 0 gives 1 and
  // dest 319 gives 639; the result stays below sourceSize for any dest below destSize.
  return static_cast<int>((2LL * dest + 1) * sourceSize / (2LL * destSize));
}

struct Box {
  // Starts inside out, so empty() holds until a pixel is taken in.
  int left = kScreenWidth, top = kScreenHeight, right = -1, bottom = -1;  // inclusive
  [[nodiscard]] bool empty() const { return right < left; }
};

}  // namespace

struct GifClip::Encoder {
  GifFileType* gif = nullptr;
  // Closes a file that Finish did not close, as after a failure; the result is dropped here.
  ~Encoder() {
    int code = 0;
    if (gif != nullptr) EGifCloseFile(gif, &code);
  }
};

GifClip::GifClip(Sink sink, int width, int height)
    : sink_(std::move(sink)),
      width_(std::clamp(width, 1, 4096)),
      height_(std::clamp(height, 1, 4096)),
      sourceX_(static_cast<std::size_t>(width_)) {
  for (int x = 0; x < width_; ++x)
    sourceX_[static_cast<std::size_t>(x)] = SourceOf(x, width_, kScreenWidth);
}

// Defined here because destroying encoder_ needs the whole Encoder type.
GifClip::~GifClip() = default;

void GifClip::Add(const Picture& picture, Micros at) {
  if (!error_.empty()) return;
  Shown shown;
  shown.at = at;
  shown.colours.resize(kPixels);
  for (std::size_t i = 0; i < kPixels; ++i) {
    const std::uint8_t n = picture.pixels[i] & 15U;
    // Colour 0 shows as the background, so it is resolved here and a change of background alone
    // counts as a change of picture.
    shown.colours[i] = n == 0 ? static_cast<std::uint8_t>(picture.background & 15U) : n;
  }
  // Dropping a repeat loses no time: a picture stands until the next one's start.
  if (!waiting_.empty() && waiting_.back().colours == shown.colours) return;
  // A picture that stood too short a time gives way to the one after it.
  if (!waiting_.empty() && at - waiting_.back().at < kShortest) {
    // The newcomer takes over the start time too, so the picture before it gets no longer.
    const Micros since = waiting_.back().at;
    waiting_.back() = std::move(shown);
    waiting_.back().at = since;
    // With the short picture gone, its neighbours may be equal: A, a brief B, then A again leaves
    // the first A standing.
    if (waiting_.size() >= 2 && waiting_[waiting_.size() - 2].colours == waiting_.back().colours) {
      waiting_.pop_back();
    }
    return;
  }
  waiting_.push_back(std::move(shown));
  // The oldest picture's time on screen is settled once two have come after it (the one
  // after it can no longer fold away into it).
  if (waiting_.size() > 2) EncodeFront();
}

void GifClip::EncodeFront() {
  Shown& now = waiting_.front();
  // The last picture has no successor to end it, so it is held for kLastHold.
  const Micros until = waiting_.size() >= 2 ? waiting_[1].at : now.at + kLastHold;
  if (error_.empty()) EncodeFrame(now, until);
  // Runs after encoding, which still compares with the older before_. The picture is removed even
  // after a failure, so that Finish's loop ends.
  before_ = std::move(now.colours);
  waiting_.pop_front();
}

bool GifClip::Open() {
  int code = 0;
  encoder_ = std::make_unique<Encoder>();
  encoder_->gif = EGifOpen(&sink_, WriteToSink, &code);
  GifFileType* gif = encoder_->gif;
  if (gif == nullptr) {
    error_ = std::string("giflib: ") + GifErrorString(code);
    return false;
  }
  std::vector<GifColorType> colours(kPaletteSize);
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    colours[i].Red = static_cast<GifByteType>(kPalette[i] >> 16U);
    colours[i].Green = static_cast<GifByteType>(kPalette[i] >> 8U);
    colours[i].Blue = static_cast<GifByteType>(kPalette[i]);
  }
  ColorMapObject* map = GifMakeMapObject(kPaletteSize, colours.data());
  // Must come before the screen description, which writes the version; transparency and delays
  // need GIF89a.
  EGifSetGifVersion(gif, true);
  const int screenOk = EGifPutScreenDesc(gif, width_, height_, 8, 0, map);
  // giflib keeps its own copy of the map, so this one is freed whether or not the call succeeded.
  GifFreeMapObject(map);
  // Loop for ever: the NETSCAPE2.0 application block with a loop count of 0.
  static constexpr GifByteType kLoopApp[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static constexpr GifByteType kLoopForever[] = {1, 0, 0};
  if (screenOk == GIF_ERROR ||
      EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, sizeof kLoopApp, kLoopApp) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, sizeof kLoopForever, kLoopForever) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif) == GIF_ERROR) {
    error_ = std::string("giflib: the file's start: ") + GifErrorString(gif->Error);
    return false;
  }
  return true;
}

void GifClip::EncodeFrame(const Shown& shown, Micros until) {
  // Opened at the first frame, so a clip without pictures sends the sink nothing.
  if (!encoder_ && !Open()) return;
  GifFileType* gif = encoder_->gif;
  auto fail = [&](const char* what) {
    error_ = std::string("giflib: ") + what + ": " + GifErrorString(gif->Error);
  };
  const std::vector<std::uint8_t>& now = shown.colours;
  // Empty only for the first frame, which is therefore drawn whole and without transparency.
  const std::vector<std::uint8_t>* before = before_.empty() ? nullptr : &before_;
  auto sourceIndex = [this](int x, int y) {
    return static_cast<std::size_t>(SourceOf(y, height_, kScreenHeight)) * kScreenWidth +
           static_cast<std::size_t>(sourceX_[static_cast<std::size_t>(x)]);
  };
  // The box of destination pixels whose source pixel changed.
  Box box;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const std::size_t i = sourceIndex(x, y);
      if (before != nullptr && (*before)[i] == now[i]) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  // A change too small to show at this size still takes its time: one unchanged pixel.
  if (box.empty()) box = {0, 0, 0, 0};
  GraphicsControlBlock control{};
  // Leaves the earlier frames in place, as the transparent pixels rely on them showing through.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = Hundredths(shown.at, until);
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
  std::vector<GifPixelType> line(static_cast<std::size_t>(boxWidth));
  for (int y = box.top; y <= box.bottom; ++y) {
    for (int x = box.left; x <= box.right; ++x) {
      const std::size_t i = sourceIndex(x, y);
      line[static_cast<std::size_t>(x - box.left)] =
          before != nullptr && (*before)[i] == now[i] ? kTransparent : now[i];
    }
    if (EGifPutLine(gif, line.data(), boxWidth) == GIF_ERROR) return fail("pixels");
  }
  ++written_;
}

bool GifClip::Finish(std::string* error) {
  while (!waiting_.empty()) EncodeFront();
  if (error_.empty() && written_ == 0) error_ = "no picture to make a GIF of";
  if (error_.empty() && encoder_) {
    int code = 0;
    GifFileType* gif = encoder_->gif;
    // Cleared before closing, so that ~Encoder does not close the same handle again.
    encoder_->gif = nullptr;
    if (EGifCloseFile(gif, &code) == GIF_ERROR) {
      error_ = std::string("giflib: the file's end: ") + GifErrorString(code);
    }
  }
  if (error_.empty()) return true;
  *error = error_;
  return false;
}

GifClip::Sink FileSink(const std::string& path, std::string* error) {
  // Shared, since a stream can't be copied but the returned lambda can; the file closes with its
  // last copy. If opening failed, the sink is still returned and its writes report false.
  auto file = std::make_shared<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!*file) *error = "cannot write \"" + path + "\"";
  return [file, path](const std::uint8_t* bytes, std::size_t size) {
    file->write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return static_cast<bool>(*file);
  };
}

}  // namespace fd::replay
