#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "platform/pc_clock.h"
#include "platform/pc_keyboard.h"
#include "platform/picture_convert.h"
#include "platform/sdl/display.h"
#include "platform/sdl/icon.h"

namespace fd {

// SDL's scancodes are the USB HID usage ids the key table is written in.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_GRAVE == 0x35 &&
              SDL_SCANCODE_KP_DIVIDE == 0x54 && SDL_SCANCODE_KP_0 == 0x62 &&
              SDL_SCANCODE_RETURN == kHidEnter && SDL_SCANCODE_KP_ENTER == kHidKeypadEnter &&
              SDL_SCANCODE_F11 == kHidF11 && SDL_SCANCODE_PAUSE == kHidPause &&
              SDL_SCANCODE_NONUSBACKSLASH == 0x64);

namespace {

volatile std::sig_atomic_t gSignalled = 0;

extern "C" void OnEndSignal(int /*signal*/) {
  gSignalled = 1;
}

struct SavedSignals {
  struct sigaction interrupt {};
  struct sigaction terminate {};
};
SavedSignals gSaved;

void InstallSignalHandlers() {
  gSignalled = 0;
  struct sigaction action {};
  action.sa_handler = &OnEndSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &gSaved.interrupt);
  sigaction(SIGTERM, &action, &gSaved.terminate);
}

void RestoreSignalHandlers() {
  sigaction(SIGINT, &gSaved.interrupt, nullptr);
  sigaction(SIGTERM, &gSaved.terminate, nullptr);
}

// Whether SDL_VIDEODRIVER names `driver` (it may hold a comma-separated list).
bool DriverAskedFor(const char* driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked == nullptr) return false;
  const std::size_t n = std::strlen(driver);
  for (const char* p = asked; *p != '\0';) {
    const char* end = std::strchr(p, ',');
    const std::size_t len = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (len == n && SDL_strncasecmp(p, driver, n) == 0) return true;
    if (end == nullptr) break;
    p = end + 1;
  }
  return false;
}

std::string NoDisplayReason(const char* fellBackTo) {
  const bool x11 = std::getenv("DISPLAY") != nullptr;
  const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  std::string reason;
  if (!x11 && !wayland) {
    reason = "DISPLAY and WAYLAND_DISPLAY are not set";
  } else {
    reason = "could not connect to the display";
    if (const char* display = std::getenv(x11 ? "DISPLAY" : "WAYLAND_DISPLAY")) {
      reason += " ";
      reason += display;
    }
  }
  if (fellBackTo != nullptr) {
    reason += "; SDL fell back to its ";
    reason += fellBackTo;
    reason += " driver";
  }
  return reason;
}

void AudioCallback(void* user, Uint8* stream, int length) {
  auto* synth = static_cast<ToneSynth*>(user);
  const auto samples = static_cast<std::size_t>(length) / sizeof(std::int16_t);
  synth->Render(std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(stream), samples));
}

constexpr int kSampleRate = 48000;
constexpr std::size_t kImagePixels =
    static_cast<std::size_t>(kScreenWidth) * static_cast<std::size_t>(kScreenHeight);

// Whether the machine has a GPU render node. Without one SDL's OpenGL renderer runs on
// Mesa's software rasteriser, which loads LLVM and a pool of threads (over 80 MB) and is no
// faster for a 640 x 200 picture than SDL's own software renderer.
bool HasRenderNode() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

// Asks the scheduler for a short time slice (0.1 ms), so that the thread wakes from its
// sleeps on time even when every core is busy; idle frames then keep their 100 ms. Kernels
// that do not know custom slices ignore the request.
void RequestShortSlice() {
#if defined(__linux__) && defined(SYS_sched_setattr)
  struct SchedAttr {
    std::uint32_t size = sizeof(SchedAttr);
    std::uint32_t policy = 0;  // SCHED_OTHER
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 100'000;  // nanoseconds: the slice asked for
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
  } attr;
  static_assert(sizeof(SchedAttr) == 48);
  static_cast<void>(syscall(SYS_sched_setattr, 0, &attr, 0U));
#endif
}

}  // namespace

SdlPlatform::SdlPlatform(const PlayerKeys& keys)
    : start_(std::chrono::steady_clock::now()),
      gamepads_(keys, [this](KeyPress press) { QueueKey(press); }),
      image_(kImagePixels),
      shownPixels_(kImagePixels),
      synth_(kSampleRate) {
  // The platform ends the program on SIGINT and SIGTERM itself, between its calls.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Without a GPU, SDL's own software renderer; the environment may still choose another.
  if (!HasRenderNode()) {
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  }
  RequestShortSlice();
  // No compositor bypass: the game is a window among others.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // With no Wayland display named, only X11 (when DISPLAY is set) or else the console's
  // own display can take a window; asking the others would only print their complaints.
#if defined(__linux__)
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, std::getenv("DISPLAY") != nullptr ? "x11" : "kmsdrm");
  }
#endif
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    const std::string error = SDL_GetError();
    SDL_Quit();
    throw NoDisplayError(NoDisplayReason(nullptr) + "; SDL says: " + error);
  }
  // SDL quietly falls back to drivers that show nothing; those only count when asked for.
  const char* driver = SDL_GetCurrentVideoDriver();
  for (const char* invisible : {"offscreen", "dummy"}) {
    if (driver != nullptr && SDL_strcasecmp(driver, invisible) == 0 && !DriverAskedFor(invisible)) {
      SDL_Quit();
      throw NoDisplayError(NoDisplayReason(invisible));
    }
  }

  // The default size, shrunk to fit a smaller desktop.
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    while ((width > usable.w || height > usable.h) && width > kMinWidth) {
      width -= 64;
      height -= 48;
    }
  }
  window_ = SDL_CreateWindow("Forest Duel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) {
    const std::string error = SDL_GetError();
    SDL_Quit();
    throw NoDisplayError("could not open a window: " + error);
  }
  SDL_SetWindowMinimumSize(window_, kMinWidth, kMinHeight);
  std::vector<std::uint32_t> icon = DrawIcon();
  if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
          icon.data(), kIconSize, kIconSize, 32, kIconSize * 4, SDL_PIXELFORMAT_ARGB8888)) {
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  }

  renderer_ =
      SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    const std::string error = SDL_GetError();
    SDL_DestroyWindow(window_);
    SDL_Quit();
    throw NoDisplayError("could not draw in the window: " + error);
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    if (info.max_texture_width > 0) {
      maxTexture_ = std::min(info.max_texture_width, info.max_texture_height);
    }
  }
  targets_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
  CreateTextures();
  UpdateRefresh();
  // Keys are read by position; no text input or input method in between.
  SDL_StopTextInput();
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);

  InstallSignalHandlers();
  OpenAudio();
  // Game controllers are an extra: without them the keyboard still serves both players.
  // The pads already connected are announced as arriving.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
}

SdlPlatform::~SdlPlatform() {
  gamepads_.CloseAll();
  if (audio_ != 0) SDL_CloseAudioDevice(audio_);
  DestroyTextures();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_Quit();
  RestoreSignalHandlers();
}

void SdlPlatform::OpenAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "forestduel: no sound device (%s); playing without sound\n",
                 SDL_GetError());
    return;
  }
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;  // 21 ms at 48 kHz
  want.callback = &AudioCallback;
  want.userdata = &synth_;
  SDL_AudioSpec have{};
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (audio_ == 0) {
    std::fprintf(stderr, "forestduel: no sound device (%s); playing without sound\n",
                 SDL_GetError());
    return;
  }
  synth_ = ToneSynth(have.freq);
  SDL_PauseAudioDevice(audio_, 0);
}

void SdlPlatform::CreateTextures() {
  source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              kScreenWidth, kScreenHeight);
  if (source_ != nullptr) SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
  scaled_ = nullptr;
  scaledWidth_ = scaledHeight_ = 0;
}

void SdlPlatform::DestroyTextures() {
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (source_ != nullptr) SDL_DestroyTexture(source_);
  scaled_ = source_ = nullptr;
}

void SdlPlatform::UpdateRefresh() {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    refreshMicros_ = 1'000'000 / mode.refresh_rate;
  } else {
    refreshMicros_ = 16'667;
  }
}

bool SdlPlatform::fullscreen() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

Micros SdlPlatform::Monotonic() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

TimeOfDay SdlPlatform::LocalTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto sinceEpoch =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch());
  const std::int64_t micros = ((sinceEpoch.count() % 1'000'000) + 1'000'000) % 1'000'000;
  const std::int64_t dayMicros =
      ((local.tm_hour * 60LL + local.tm_min) * 60LL + local.tm_sec) * 1'000'000LL + micros;
  return PcClockTime(dayMicros);
}

void SdlPlatform::ThrowIfEnded() const {
  if (quit_ || gSignalled != 0) throw ProgramEnd{ProgramEnd::Why::kEnded, 0};
}

void SdlPlatform::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(event);
  lastPump_ = Monotonic();
  gamepads_.Repeat(lastPump_);
}

void SdlPlatform::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_KEYDOWN:
      HandleKeyDown(event.key);
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      gamepads_.HandleEvent(event, Monotonic());
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          quit_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          gamepads_.LetGo();  // as held keys stop repeating
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          UpdateRefresh();
          redraw_ = dirty_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          redraw_ = dirty_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      redraw_ = dirty_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      DestroyTextures();
      CreateTextures();
      redraw_ = dirty_ = true;
      break;
    default:
      break;
  }
}

void SdlPlatform::HandleKeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  const auto mod = static_cast<unsigned>(key.keysym.mod);
  const bool alt = (mod & KMOD_ALT) != 0;
  // The window's own keys: Alt+Enter and F11 switch fullscreen and reach no game.
  if ((alt && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER)) ||
      code == SDL_SCANCODE_F11) {
    if (key.repeat == 0) ToggleFullscreen();
    return;
  }
  PcModifiers mods;
  mods.shift = (mod & KMOD_SHIFT) != 0;
  mods.ctrl = (mod & KMOD_CTRL) != 0;
  mods.alt = alt;
  mods.capsLock = (mod & KMOD_CAPS) != 0;
  mods.numLock = (mod & KMOD_NUM) != 0;
  const std::optional<KeyPress> press = TranslatePcKey(static_cast<int>(code), mods);
  if (press) QueueKey(*press);
}

void SdlPlatform::QueueKey(KeyPress press) {
  // Faithful: like the BIOS's 15-key buffer, a full queue drops the press.
  if (pending_.size() < kPendingKeys) pending_.push_back(press);
  keyArrived_ = true;
}

void SdlPlatform::ToggleFullscreen() {
  const bool full = fullscreen();
  SDL_SetWindowFullscreen(window_, full ? 0U : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  redraw_ = dirty_ = true;
}

void SdlPlatform::TakeKeys(KeySink& sink, KeyAsk ask) {
  ThrowIfEnded();
  if (ask != KeyAsk::kPoll) {
    PumpEvents();
    ThrowIfEnded();
  }
  if (!pending_.empty()) {
    while (!pending_.empty()) {
      sink.Push(pending_.front());
      pending_.pop_front();
    }
    pacer_.KeyTaken(Monotonic());
  }
  keyArrived_ = false;
  if (ask != KeyAsk::kPoll || !sink.Empty()) return;

  const PollPacer::Step step = pacer_.EmptyPoll([this] { return Monotonic(); });
  if (step.kind == PollPacer::Step::Kind::kSleep) {
    SleepUntil(step.until, true);
  } else if (step.kind == PollPacer::Step::Kind::kLooked && step.now - lastPump_ >= kPumpEvery) {
    PumpEvents();
    ThrowIfEnded();
  }
}

void SdlPlatform::WaitUntil(Micros deadline) {
  ThrowIfEnded();
  // A key that came in since the last look ends the wait at once.
  PumpEvents();
  ThrowIfEnded();
  if (keyArrived_) {
    keyArrived_ = false;
    return;
  }
  SleepUntil(deadline, false);
  keyArrived_ = false;
}

Micros SdlPlatform::NextWake(Micros until, Micros now) const {
  Micros wake = until;
  if (dirty_) wake = std::min(wake, std::max(nextShowAt_, now));
  if (latest_.cursorShown) wake = std::min(wake, NextCursorBlink(now));
  return std::min(wake, gamepads_.nextRepeat());
}

void SdlPlatform::SleepUntil(Micros until, bool roundDown) {
  for (;;) {
    ThrowIfEnded();
    if (keyArrived_) return;
    Micros now = Monotonic();
    ShowIfDue(now);
    now = Monotonic();
    if (now >= until) return;
    const Micros wake = NextWake(until, now);
    Micros ms = (wake - now) / 1000;
    if (wake == until && !roundDown && ms * 1000 < wake - now) ++ms;  // never wake early
    if (ms <= 0) {
      if (wake == until) {
        if (roundDown) return;  // less than a millisecond owed: the next polls carry it
        ms = 1;
      } else {
        ms = 1;  // a picture or blink due within the millisecond
      }
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(ms)) != 0) {
      HandleEvent(event);
      while (SDL_PollEvent(&event) != 0) HandleEvent(event);
    }
    lastPump_ = Monotonic();
    gamepads_.Repeat(lastPump_);
  }
}

void SdlPlatform::Present(const Picture& picture) {
  ThrowIfEnded();
  if (picture.version != latest_.version || picture.pixels != latest_.pixels) {
    latest_ = picture;
    dirty_ = true;
    // A new picture starts a frame: the empty polls before it first take their time, so
    // frames begin at the pace the polls set and not wherever the last sleep ended.
    if (const auto until = pacer_.FrameStart(Monotonic())) SleepUntil(*until, true);
  } else if (!dirty_ && !picture.cursorShown) {
    return;
  }
  ShowIfDue(Monotonic());
}

void SdlPlatform::ShowIfDue(Micros now) {
  if (latest_.pixels == nullptr) return;
  if (latest_.cursorShown && CursorBlinkOn(now) != shownCursorOn_) dirty_ = true;
  if (!dirty_ || now < nextShowAt_) return;
  Render(now);
}

void SdlPlatform::Render(Micros now) {
  dirty_ = false;
  const bool cursorOn = latest_.cursorShown && CursorBlinkOn(now);
  if (latest_.cursorShown) shownCursorOn_ = cursorOn;
  // Most new versions of the picture look the same as the last one shown (the game
  // repaints its marks every frame); drawing them again would cost the display's time for
  // nothing.
  const Shown look{latest_.background, cursorOn, latest_.screen, cursorOn ? latest_.cursorRow : 0,
                   cursorOn ? latest_.cursorColumn : 0};
  if (!redraw_ && look == shownLook_ &&
      std::equal(shownPixels_.begin(), shownPixels_.end(), latest_.pixels)) {
    return;
  }
  std::copy_n(latest_.pixels, shownPixels_.size(), shownPixels_.begin());
  shownLook_ = look;
  ConvertPicture(latest_, cursorOn, PixelOrder::kArgb, image_);
  redraw_ = false;
  DrawWindow();
  // Counted from the end of the drawing, so a slow display is not asked to keep up.
  nextShowAt_ = Monotonic() + refreshMicros_;
}

void SdlPlatform::DrawWindow() {
  if (source_ == nullptr) return;
  lastShownAt_ = Monotonic();
  SDL_UpdateTexture(source_, nullptr, image_.data(), kScreenWidth * 4);
  int outWidth = 0;
  int outHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight);
  const DisplayLayout layout = ComputeLayout(outWidth, outHeight, maxTexture_);
  const SDL_Rect target{layout.x, layout.y, layout.width, layout.height};

  SDL_Texture* shown = source_;
  if (targets_) {
    // Sharp bilinear: whole-number nearest-neighbour enlargement first, then smooth
    // scaling of that to the window, so only the edges between pixels are blended.
    const int w = kScreenWidth * layout.scaleX;
    const int h = kScreenHeight * layout.scaleY;
    if (scaled_ == nullptr || w != scaledWidth_ || h != scaledHeight_) {
      if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
      scaled_ =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
      scaledWidth_ = w;
      scaledHeight_ = h;
      if (scaled_ != nullptr) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    }
    if (scaled_ != nullptr && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
      SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      shown = scaled_;
    }
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, shown, nullptr, &target);
  SDL_RenderPresent(renderer_);
  ++framesShown_;
}

void SdlPlatform::StartTone(int hz, Micros duration) {
  ThrowIfEnded();
  toneEnds_ = Monotonic() + duration;
  if (audio_ == 0) return;
  const std::int64_t samples = duration * synth_.sampleRate() / 1'000'000;
  SDL_LockAudioDevice(audio_);
  synth_.Start(hz, samples);
  SDL_UnlockAudioDevice(audio_);
}

void SdlPlatform::StopTone() {
  toneEnds_ = 0;
  if (audio_ == 0) return;
  SDL_LockAudioDevice(audio_);
  synth_.Stop();
  SDL_UnlockAudioDevice(audio_);
}

bool SdlPlatform::ToneSounding() {
  return Monotonic() < toneEnds_;
}

}  // namespace fd
