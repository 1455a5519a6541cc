/*
 * Opens one window with a renderer and draws a small picture into it, with black around whatever
 * it does not cover. The constructor makes the window, then the renderer, then the textures, since
 * each needs the one before, and throws if either of the first two fails. Each Draw uploads the
 * picture, works out its layout afresh, enlarges it into a cached second texture where the
 * renderer allows, and presents it. ResetTextures empties that cache, so the next Draw fills it
 * again.
 */
#include "platform/sdl/sdl_window.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/sdl/display.h"
#include "platform/sdl/icon.h"
#include "platform/sdl/shown_size.h"

namespace fd {

SdlWindow::SdlWindow(const std::string& title) {
  // The default size, shrunk to fit a smaller desktop.
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    // Each step keeps 4:3: a usable area of 1366 x 728 takes five, down to 960 x 720. Ten steps
    // reach 640 x 480, where the loop stops even if the desktop is smaller still.
    while ((width > usable.w || height > usable.h) && width > kMinWidth) {
      width -= 64;
      height -= 48;
    }
  }
  window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!window_) throw NoDisplayError(std::string("could not open a window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window_.get(), kMinWidth, kMinHeight);
  std::vector<std::uint32_t> icon = DrawIcon();
  // The surface borrows icon's pixels rather than copying them, so the vector has to outlive it;
  // the surface is freed at the end of this if. Without a surface the window simply goes without
  // this icon.
  if (const SurfaceHandle surface{SDL_CreateRGBSurfaceWithFormatFrom(
          icon.data(), kIconSize, kIconSize, 32, kIconSize * 4, SDL_PIXELFORMAT_ARGB8888)}) {
    SDL_SetWindowIcon(window_.get(), surface.get());
  }

  renderer_.reset(
      SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  // A throw here still destroys the window, since window_ is already a complete member.
  if (!renderer_) {
    throw NoDisplayError(std::string("could not draw in the window: ") + SDL_GetError());
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0 && info.max_texture_width > 0) {
    // The smaller of the two limits serves for both directions; a renderer that reports none
    // leaves the 4096 default.
    maxTexture_ = std::min(info.max_texture_width, info.max_texture_height);
  }
  targets_ = SDL_RenderTargetSupported(renderer_.get()) == SDL_TRUE;
  CreateTextures();
  UpdateRefresh();
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  SDL_RenderPresent(renderer_.get());
}

void SdlWindow::CreateTextures() {
  source_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                  SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight));
  if (source_) SDL_SetTextureScaleMode(source_.get(), SDL_ScaleModeNearest);
  scaled_.reset();
  scaledWidth_ = scaledHeight_ = 0;
}

void SdlWindow::ResetTextures() {
  scaled_.reset();
  source_.reset();
  CreateTextures();
}

void SdlWindow::UpdateRefresh() {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_.get());
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    refreshMicros_ = 1'000'000 / mode.refresh_rate;
  } else {
    refreshMicros_ = 16'667;
  }
}

bool SdlWindow::fullscreen() const {
  // SDL_WINDOW_FULLSCREEN_DESKTOP includes this bit, so the test also catches the mode
  // ToggleFullscreen sets.
  return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlWindow::ToggleFullscreen() {
  const bool full = fullscreen();
  SDL_SetWindowFullscreen(window_.get(),
                          full ? 0U : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
}

void SdlWindow::SetTitle(const std::string& title) {
  SDL_SetWindowTitle(window_.get(), title.c_str());
}

void SdlWindow::Draw(std::span<const std::uint32_t> image) {
  if (!source_) return;
  SDL_UpdateTexture(source_.get(), nullptr, image.data(), kScreenWidth * 4);
  int outWidth = 0;
  int outHeight = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &outWidth, &outHeight);
  // The renderer's surface may be larger than the window the screen shows (SDL's record of
  // the size went astray); the picture is laid out for what is seen.
  if (const std::optional<PixelSize> shown = ShownWindowSize(window_.get())) {
    if (shown->width > 0 && shown->height > 0) {
      // Each side takes the smaller value: an output of 1920 x 1080 in a window shown at 1280 x
      // 960 is laid out for 1280 x 960.
      outWidth = std::min(outWidth, shown->width);
      outHeight = std::min(outHeight, shown->height);
    }
  }
  drawnWidth_ = outWidth;
  drawnHeight_ = outHeight;
  const DisplayLayout layout = ComputeLayout(outWidth, outHeight, maxTexture_);
  const SDL_Rect target{layout.x, layout.y, layout.width, layout.height};

  SDL_Texture* shown = source_.get();
  if (targets_) {
    // Sharp bilinear: whole-number nearest-neighbour enlargement first, then smooth
    // scaling of that to the window, so only the edges between pixels are blended.
    const int w = kScreenWidth * layout.scaleX;
    const int h = kScreenHeight * layout.scaleY;
    // The enlarged texture is kept between drawings; new factors, a reset or an earlier failure to
    // create it lead to a new one.
    if (!scaled_ || w != scaledWidth_ || h != scaledHeight_) {
      scaled_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_TARGET, w, h));
      scaledWidth_ = w;
      scaledHeight_ = h;
      if (scaled_) SDL_SetTextureScaleMode(scaled_.get(), SDL_ScaleModeLinear);
    }
    // If the texture can't be drawn into, shown stays the source, stretched straight to the window
    // by nearest neighbour. Otherwise the target has to return to the window before the final
    // copy, or that copy would not reach the screen.
    if (scaled_ && SDL_SetRenderTarget(renderer_.get(), scaled_.get()) == 0) {
      SDL_RenderCopy(renderer_.get(), source_.get(), nullptr, nullptr);
      SDL_SetRenderTarget(renderer_.get(), nullptr);
      shown = scaled_.get();
    }
  }
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), shown, nullptr, &target);
  SDL_RenderPresent(renderer_.get());
}

}  // namespace fd
