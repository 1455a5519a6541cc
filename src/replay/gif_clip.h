// An animated GIF of the pictures a match showed, written with giflib: the 16-colour
// 640 x 200 picture stretched to 4:3 (640 x 480 by default), one GIF frame for each picture
// that differs from the last, each held for as long as it was on screen, looping for ever.
// A frame holds only the box of pixels that changed, the unchanged ones inside it
// transparent, so a whole match stays small.
#pragma once

#include <cstdint>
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

  // `width` x `height`: the size of the GIF's frames, pixels (1..4096 each).
  GifClip(int width = kWidth, int height = kHeight);

  // The picture on screen from `at` on (microseconds, never decreasing). A picture equal to
  // the one before it only lengthens that one.
  void Add(const Picture& picture, Micros at);

  // Encodes the pictures added (the last held kLastHold) into the GIF file's bytes; false
  // with `error` set when giflib fails or there is no picture.
  [[nodiscard]] bool Encode(std::vector<std::uint8_t>* out, std::string* error) const;
  // Encodes and writes the file.
  [[nodiscard]] bool Write(const std::string& path, std::string* error) const;

  [[nodiscard]] std::size_t frames() const { return shown_.size(); }

 private:
  struct Shown {
    std::vector<std::uint8_t> colours;  // kScreenWidth x kScreenHeight palette indices
    Micros at = 0;
  };
  int width_;
  int height_;
  std::vector<Shown> shown_;
};

}  // namespace fd::replay
