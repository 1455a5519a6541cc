// The screen the game draws on: 640 x 200 pixels of colour numbers 0..15, with the 80 x 25
// text layer laid over the same pixels in 8 x 8 cells. It is the start-up text screen until
// SetGraphicsScreen, and holds the cursor, the text colours and the colour that number 0
// shows as. It also remembers the character last printed into each text cell, and, for the
// platforms, the version in which each tile of pixels last changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace fd {

// Whether a print ends its line (moves to column 1 of the next row) or stays on it.
enum class EndLine : std::uint8_t { kNo, kYes };

class Screen {
 public:
  static constexpr int kWidth = kScreenWidth;    // pixels
  static constexpr int kHeight = kScreenHeight;  // pixels
  static constexpr int kRows = kTextRows;
  static constexpr int kColumns = kTextColumns;
  static constexpr int kCell = 8;                          // pixels per text cell, each way
  static constexpr std::uint8_t kTextScreenColour = 7;     // light grey
  static constexpr std::uint8_t kGraphicsTextColour = 15;  // white

  Screen();  // the start-up text screen, blank, cursor at row 1, column 1

  // Switches to the graphics screen: all pixels 0, standard palette, cursor at 1,1, text
  // colour 15.
  void SetGraphicsScreen();
  // Puts back the start-up text screen, blank.
  void SetTextScreen();
  // Every pixel 0 (on the text screen: every cell blank, light grey on black); cursor to 1,1.
  void ClearScreen();
  // fg becomes the text colour. On the graphics screen bg makes number 0 show as colour bg
  // everywhere at once; on the text screen it is the background of cells printed next.
  void SetColours(int fg, std::optional<int> bg = std::nullopt);
  void MoveCursor(int row, int column);  // row 1..25, column 1..80
  void PrintText(std::string_view text, EndLine end);
  // A space (n >= 0) or a minus sign, the digits, a space.
  void PrintNumber(int n, EndLine end);

  // One character into the cell at the cursor, moving the cursor one column; after column
  // 80 the next character goes to the next row.
  void PutChar(std::uint8_t c);
  // Ends the line: column 1 of the next row, once even after a full row; on row 24 or 25
  // rows 1..24 scroll up one row instead.
  void NewLine();
  // Moves the cursor back one cell, to column 80 of the row above from column 1. Returns
  // false at row 1, column 1.
  bool CursorBack();

  [[nodiscard]] ScreenKind kind() const { return kind_; }
  [[nodiscard]] int cursorRow() const { return row_; }
  [[nodiscard]] int cursorColumn() const { return column_; }
  [[nodiscard]] std::uint8_t textColour() const { return foreground_; }
  [[nodiscard]] std::uint8_t background() const { return background_; }

  // Pixels. Out-of-screen reads give 0; out-of-screen writes are dropped.
  [[nodiscard]] std::uint8_t Pixel(int x, int y) const;
  void PutPixel(int x, int y, std::uint8_t colour);
  // Direct access for the drawing services; any writer must then say where it wrote:
  // TouchArea for the pixels x1..x2, y1..y2 (clipped to the screen), TouchRun for a run it
  // has clipped itself, Touch when it cannot say (everywhere).
  [[nodiscard]] std::uint8_t* Row(int y) { return pixels_.data() + y * kWidth; }
  [[nodiscard]] const std::uint8_t* Row(int y) const { return pixels_.data() + y * kWidth; }
  void Touch() { TouchArea(0, 0, kWidth - 1, kHeight - 1); }
  void TouchArea(int x1, int y1, int x2, int y2);
  // The pixels left..right of row y, all on the screen (0 <= left <= right < kWidth,
  // 0 <= y < kHeight). Inline: the forest's foliage is a thousand such runs a redraw.
  void TouchRun(int left, int right, int y) {
    ++version_;
    MarkTiles(TilesOf(left, right), y, y);
  }
  // Changes whenever anything the picture shows changes.
  [[nodiscard]] std::uint64_t version() const { return version_; }
  [[nodiscard]] bool cursorShown() const { return cursorShown_; }

  // The character last printed into a cell (row 1..25, column 1..80), or a space.
  [[nodiscard]] char TextAt(int row, int column) const;
  // A text row as printed, trailing spaces trimmed.
  [[nodiscard]] std::string TextRow(int row) const;

  // What the platform shows.
  // Inline: the console hands the picture to the platform at every key poll.
  [[nodiscard]] Picture picture() const {
    if (version_ != versionedAt_) VersionMarkedTiles();
    Picture p;
    p.pixels = pixels_.data();
    p.version = version_;
    p.source = identity_.value();
    p.tileVersions = tileVersions_.data();
    p.rowVersions = rowVersions_.data();
    p.screen = kind_;
    p.background = kind_ == ScreenKind::kGraphics ? background_ : 0;
    p.cursorShown = cursorShown_;
    p.cursorRow = row_;
    p.cursorColumn = column_;
    return p;
  }
  void ShowCursor(bool shown);

 private:
  void SwitchTo(ScreenKind kind);  // a screen of that kind, blank, in its starting colours
  void Blank();
  void ScrollUp();
  void DrawCell(int row, int column, std::uint8_t c);
  // Something the picture shows besides the pixels changed (the cursor, the colours).
  void TouchState() { ++version_; }

  // The tiles of one row, a bit each (tile t is bit t).
  using TileBits = std::uint16_t;
  static_assert(kTilesPerRow <= 16, "a row's tiles must fit TileBits");
  // The tiles holding pixels left..right (0 <= left <= right < kWidth) of a row.
  static TileBits TilesOf(int left, int right) {
    return static_cast<TileBits>((2U << static_cast<unsigned>(right / kTileWidth)) -
                                 (1U << static_cast<unsigned>(left / kTileWidth)));
  }
  // A drawing only marks which tiles of rows top..bottom it changed; the tiles get their
  // versions when a picture is next taken, once for all the drawings since. A drawing thus
  // costs one mark a row, not a version a tile.
  void MarkTiles(TileBits tiles, int top, int bottom) {
    for (int y = top; y <= bottom; ++y) marked_[static_cast<std::size_t>(y)] |= tiles;
  }
  // Gives every marked tile, and its row, the current version, and clears the marks. A
  // tile marked since the last picture thus has a version above that picture's, which is
  // all a reader of the versions relies on.
  void VersionMarkedTiles() const;

  // Which screen this is, for telling its pictures from another's. A copy is another
  // screen, since its pixels go their own way from then on.
  class Identity {
   public:
    Identity() : value_(Next()) {}
    Identity(const Identity& /*other*/) : value_(Next()) {}
    Identity& operator=(const Identity& /*other*/) {
      value_ = Next();
      return *this;
    }
    ~Identity() = default;
    [[nodiscard]] std::uint64_t value() const { return value_; }

   private:
    static std::uint64_t Next();
    std::uint64_t value_;
  };

  std::array<std::uint8_t, kWidth * kHeight> pixels_{};
  std::array<char, kRows * kColumns> text_{};
  ScreenKind kind_ = ScreenKind::kText;
  int row_ = 1;
  int column_ = 1;
  bool pendingWrap_ = false;  // the last character filled column 80
  std::uint8_t foreground_ = kTextScreenColour;
  std::uint8_t cellBackground_ = 0;  // text screen: background of cells printed next
  std::uint8_t background_ = 0;      // graphics screen: the colour number 0 shows as
  bool cursorShown_ = false;
  std::uint64_t version_ = 1;
  // The version each tile last changed in, as of the last picture taken, and the newest of
  // each row's tiles; kept up by picture(), so mutable.
  mutable std::array<std::uint64_t, kTiles> tileVersions_{};
  mutable std::array<std::uint64_t, kHeight> rowVersions_{};
  // The tiles drawn on since the last picture, by pixel row, and the version that picture
  // had: marks can only have come since if the version moved on.
  mutable std::array<TileBits, kHeight> marked_{};
  mutable std::uint64_t versionedAt_ = 0;
  Identity identity_;
};

}  // namespace fd
