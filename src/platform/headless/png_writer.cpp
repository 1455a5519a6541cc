/*
 * Writes a picture as an 8-bit RGB PNG through libpng. The palette pixels are first expanded into
 * one RGB buffer, and libpng is then handed a pointer to each row.
 */
#include "platform/headless/png_writer.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/palette.h"

namespace fd {

bool WritePng(const std::string& path, const Picture& picture, std::string* error) {
  // Closes the file on every return; libpng only borrows it.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) {
    if (error != nullptr) *error = path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    // Copes with either pointer being null, so one call serves both failures.
    png_destroy_write_struct(&png, &info);
    if (error != nullptr) *error = path + ": cannot start the PNG writer";
    return false;
  }
  // The row buffer lives outside the setjmp scope so a libpng error cannot leak it.
  std::vector<png_byte> rows(static_cast<std::size_t>(kScreenWidth * kScreenHeight * 3));
  std::array<std::uint32_t, 16> shown{};
  for (std::size_t n = 0; n < shown.size(); ++n) {
    shown[n] = ShownColour(static_cast<std::uint8_t>(n), picture.background);
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(kScreenWidth * kScreenHeight); ++i) {
    // The mask keeps the index within the 16 colours worked out above.
    const std::uint32_t rgb = shown[picture.pixels[i] & 15U];
    // Red is the high byte: 0x55FFFF is stored as 55, FF, FF, each cast keeping the low 8 bits.
    rows[i * 3] = static_cast<png_byte>(rgb >> 16);
    rows[i * 3 + 1] = static_cast<png_byte>(rgb >> 8);
    rows[i * 3 + 2] = static_cast<png_byte>(rgb);
  }
  std::vector<png_bytep> rowPointers(kScreenHeight);
  for (std::size_t y = 0; y < rowPointers.size(); ++y) {
    rowPointers[y] = rows.data() + y * static_cast<std::size_t>(kScreenWidth) * 3;
  }
  // NOLINTNEXTLINE(cert-err52-cpp): libpng reports errors by longjmp.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    if (error != nullptr) *error = path + ": writing the PNG failed";
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rowPointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace fd
