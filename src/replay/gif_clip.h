// An animated GIF of the pictures a match showed, written with giflib as they come: the
// 16-colour 640 x 200 picture stretched to 4:3 (640 x 480 by default), one GIF frame for each
// picture that differs from the last, each held for as long as it was on screen, looping for
// ever. A frame holds only the box of pixels that changed, the unchanged ones inside it
// transparent, so a whole match stays small. A picture is encoded and its bytes handed on
// once the picture after the next has come (its time on screen is settled then), so memory
// stays at three pictures however long the clip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fd::replay {

class GifClip {
 public:
  static constexpr int kWidth = 640;   // pixels, the default size
  static constexpr int kHeight = 480;  // pixels
  // Pictures shown for less than this are folded into the next one: a viewer would hold a
  // shorter delay longer than it says (browsers show under 2 hundredths as 10).
  static constexpr Micros kShortest = 20'000;     // microseconds
  static constexpr Micros kLastHold = 2'000'000;  // how long the last picture stays, microseconds

  // Where the file's bytes go, in order; false when they could not be written.
  using Sink = std::function<bool(const std::uint8_t* bytes, std::size_t size)>;

  // `width` x `height`: the size of the GIF's frames, pixels (1..4096 each).
  explicit GifClip(Sink sink, int width = kWidth, int height = kHeight);
  ~GifClip();
  GifClip(const GifClip&) = delete;
  GifClip& operator=(const GifClip&) = delete;

  // The picture on screen from `at` on (microseconds, never decreasing). A picture equal to
  // the one before it only lengthens that one.
  void Add(const Picture& picture, Micros at);

  // Encodes what is left (the last picture held kLastHold) and ends the file; false with
  // `error` set when giflib or the sink failed or there was no picture.
  [[nodiscard]] bool Finish(std::string* error);

  // GIF frames encoded and handed to the sink so far.
  [[nodiscard]] std::size_t framesWritten() const { return written_; }

 private:
  struct Shown {
    std::vector<std::uint8_t> colours;  // kScreenWidth x kScreenHeight palette indices
    Micros at = 0;
  };
  struct Encoder;

  // Encodes the oldest waiting picture, held until the one after it.
  void EncodeFront();
  void EncodeFrame(const Shown& now, Micros until);
  [[nodiscard]] bool Open();

  Sink sink_;
  int width_;
  int height_;
  std::vector<int> sourceX_;          // each destination column's source column
  std::deque<Shown> waiting_;         // pictures whose time on screen may still change
  std::vector<std::uint8_t> before_;  // the last picture encoded; empty: none yet
  std::unique_ptr<Encoder> encoder_;
  std::size_t written_ = 0;
  std::string error_;  // the first failure; the clip is spoilt from then on
};

// Writes the clip's bytes to the file at `path`, created or emptied; the file is opened at
// once and `error` set when it cannot be.
[[nodiscard]] GifClip::Sink FileSink(const std::string& path, std::string* error);

}  // namespace fd::replay
