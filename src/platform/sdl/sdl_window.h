// The window and its drawing: one resizable SDL window, a renderer, the 640 x 200 picture as
// a texture, enlarged sharply by whole factors and then smoothly to the largest 4:3
// rectangle that fits. The layout is worked out at every drawing from the size the
// renderer really has then, so a window that a window manager (or none) resized, or that
// went fullscreen, never shows a picture laid out for another size.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.h"
#include "platform/sdl/no_display.h"
#include "platform/sdl/sdl_resources.h"

namespace fd {

class SdlWindow {
 public:
  static constexpr int kDefaultWidth = 1280;  // window, screen coordinates
  static constexpr int kDefaultHeight = 960;
  static constexpr int kMinWidth = 640;
  static constexpr int kMinHeight = 480;

  // Opens the window (SDL's video must be started) and shows it black. Throws
  // NoDisplayError when no window or renderer can be had.
  explicit SdlWindow(const std::string& title);

  // Draws `image` (kScreenWidth x kScreenHeight pixels, 0xAARRGGBB) and shows it.
  void Draw(std::span<const std::uint32_t> image);
  // After the render device was lost: the textures are made again.
  void ResetTextures();

  void ToggleFullscreen();
  [[nodiscard]] bool fullscreen() const;
  void SetTitle(const std::string& title);

  // Reads the display's refresh rate again (after the window moved to another display).
  void UpdateRefresh();
  // The display's refresh period, microseconds.
  [[nodiscard]] Micros refreshMicros() const { return refreshMicros_; }
  // The renderer's output size at the last drawing, pixels.
  [[nodiscard]] int drawnWidth() const { return drawnWidth_; }
  [[nodiscard]] int drawnHeight() const { return drawnHeight_; }
  // SDL's window, for what waits on its display.
  [[nodiscard]] SDL_Window* handle() const { return window_.get(); }

 private:
  void CreateTextures();

  WindowHandle window_;
  RendererHandle renderer_;
  TextureHandle source_;  // the picture, 640 x 200
  TextureHandle scaled_;  // the picture enlarged by whole factors
  int scaledWidth_ = 0;
  int scaledHeight_ = 0;
  int maxTexture_ = 4096;
  bool targets_ = true;  // the renderer can draw into a texture
  Micros refreshMicros_ = 16'667;
  int drawnWidth_ = 0;
  int drawnHeight_ = 0;
};

}  // namespace fd
