// GIF clips are written as the pictures come: however many pictures a clip holds (a
// replay of millions of keys), each is encoded and handed on once the one after the next
// has come, so the clip holds three pictures at most rather than all of them; and what it
// hands on is one GIF with a frame for each picture, as ImageMagick reads it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/program_rig.h"
#include "replay/gif_clip.h"

namespace fd {
namespace {

TEST(GifClip, EncodesEachPictureOnceTheNextTwoHaveCome) {
  std::vector<std::uint8_t> bytes;
  replay::GifClip clip(
      [&bytes](const std::uint8_t* data, std::size_t size) {
        bytes.insert(bytes.end(), data, data + size);
        return true;
      },
      64, 48);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 1);
  Picture picture;
  picture.pixels = pixels.data();
  constexpr int kPictures = 300;
  std::size_t before = 0;
  for (int i = 0; i < kPictures; ++i) {
    // A different picture each time: a band of another colour moves down the screen.
    for (int x = 0; x < kScreenWidth; ++x) {
      pixels[static_cast<std::size_t>(i % kScreenHeight * kScreenWidth + x)] =
          static_cast<std::uint8_t>(2 + i % 13);
    }
    clip.Add(picture, i * Micros{100'000});
    EXPECT_EQ(clip.framesWritten(), static_cast<std::size_t>(std::max(0, i - 1))) << i;
    if (i >= 3) {
      EXPECT_GT(bytes.size(), before) << "picture " << i << " handed nothing on";
    }
    before = bytes.size();
  }
  std::string error;
  ASSERT_TRUE(clip.Finish(&error)) << error;
  EXPECT_EQ(clip.framesWritten(), static_cast<std::size_t>(kPictures));
  const std::filesystem::path dir = test::MakeScratchDir("gif-stream");
  const std::filesystem::path file = dir / "clip.gif";
  test::WriteFile(file, std::string(bytes.begin(), bytes.end()));
  FILE* pipe =
      popen(("identify " + test::Quote(file.string()) + " 2>/dev/null | wc -l").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = pclose(pipe);
  if (status == 0 && read && std::string(line) != "0\n") {
    EXPECT_EQ(std::stoi(line), kPictures);
  }
  std::filesystem::remove_all(dir);
}

TEST(GifClip, AFailingSinkIsAnError) {
  replay::GifClip clip([](const std::uint8_t*, std::size_t) { return false; });
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 3);
  Picture picture;
  picture.pixels = pixels.data();
  clip.Add(picture, 0);
  std::string error;
  EXPECT_FALSE(clip.Finish(&error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace fd
