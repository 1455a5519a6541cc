/*
 * Turns character pictures drawn in the source into row bytes at compile time and looks them up by
 * character code at run time. Each picture is checked and packed by FromArt; BuildPrintable does
 * this for the whole drawing table, confirming that the entries stand in code order, and the
 * result is a constant array. GlyphFor then needs just a range check and an index, with a box
 * glyph for codes that have no picture. The order of the table matters because the position of an
 * entry, not its stored code, decides which character it is shown for.
 */
#include "console/font8x8.h"

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace fd {

namespace {

// One glyph as a picture: eight rows of eight characters, top row first, 'X' a lit pixel and
// '.' a clear one. The leftmost character of a row becomes bit 7. The rightmost column stays
// clear so neighbouring characters never touch. Capitals stand in rows 0..6, small letters in
// rows 2..6, and row 7 holds only the tails of g, j, p, q, y, the comma, the semicolon and the
// underscore. Pixels are drawn about 2.4 times taller than wide, so upright strokes are two pixels
// wide and level strokes one pixel high.
struct Drawing {
  // The character this picture stands for. It is read just once, by the order check in
  // BuildPrintable, and is not carried into the finished table, so changing it alone cannot move a
  // glyph to another code; it makes the order check fail instead.
  char code;
  // All 64 pixels as one string, with no separators between rows. The compiler joins the adjacent
  // literals of a table entry before the view is made, so the line breaks in the table are for the
  // reader and a row is known purely by its offset: row 2 is characters 16 to 23. The view copies
  // nothing; it points at a literal, which lives as long as the program.
  std::string_view art;
};

// The space. Besides being the lower limit, this is the offset between a character code and its
// place in the tables, so BuildPrintable and GlyphFor must both use it.
constexpr std::size_t kFirstPrintable = 32;
// The tilde, the last code with a picture of its own. Extending the range means raising this and
// adding the matching entries at the end of kDrawings; the table sizes and the range check in
// GlyphFor follow from it.
constexpr std::size_t kLastPrintable = 126;
// Both ends are included, hence the + 1: 126 - 32 + 1 = 95 pictures. As the declared size of
// kDrawings it turns a surplus entry into a compile error. A missing entry still compiles as far
// as the array itself goes, leaving a last element with code 0 and no art, which the order check
// in BuildPrintable then rejects.
constexpr std::size_t kPrintableCount = kLastPrintable - kFirstPrintable + 1;

// clang-format off
constexpr Drawing kDrawings[kPrintableCount] = {
    {' ', "........"
          "........"
          "........"
          "........"
          "........"
          "........"
          "........"
          "........"},
    {'!', "..XX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "........"
          "..XX...."
          "........"},
    {'"', "XX..XX.."
          "XX..XX.."
          ".X...X.."
          "........"
          "........"
          "........"
          "........"
          "........"},
    {'#', ".XX.XX.."
          ".XX.XX.."
          "XXXXXXX."
          ".XX.XX.."
          "XXXXXXX."
          ".XX.XX.."
          ".XX.XX.."
          "........"},
    {'$', "..XX...."
          ".XXXXX.."
          "XX.X...."
          ".XXXX..."
          "...XXX.."
          "XXXXX..."
          "..XX...."
          "........"},
    {'%', "XX......"
          "XX..XX.."
          "...XX..."
          "..XX...."
          ".XX....."
          "XX..XX.."
          "....XX.."
          "........"},
    {'&', ".XXX...."
          "XX.XX..."
          "XX.XX..."
          ".XXX...."
          "XX.XX.X."
          "XX..XX.."
          ".XXX.XX."
          "........"},
    {'\'', "..XX...."
           "..XX...."
           ".XX....."
           "........"
           "........"
           "........"
           "........"
           "........"},
    {'(', "...XX..."
          "..XX...."
          ".XX....."
          ".XX....."
          ".XX....."
          "..XX...."
          "...XX..."
          "........"},
    {')', ".XX....."
          "..XX...."
          "...XX..."
          "...XX..."
          "...XX..."
          "..XX...."
          ".XX....."
          "........"},
    {'*', "........"
          "XX..XX.."
          ".XXXX..."
          "XXXXXX.."
          ".XXXX..."
          "XX..XX.."
          "........"
          "........"},
    {'+', "........"
          "..XX...."
          "..XX...."
          "XXXXXX.."
          "..XX...."
          "..XX...."
          "........"
          "........"},
    {',', "........"
          "........"
          "........"
          "........"
          "........"
          "..XX...."
          "..XX...."
          ".XX....."},
    {'-', "........"
          "........"
          "........"
          "XXXXXX.."
          "........"
          "........"
          "........"
          "........"},
    {'.', "........"
          "........"
          "........"
          "........"
          "........"
          "..XX...."
          "..XX...."
          "........"},
    {'/', ".....XX."
          "....XX.."
          "...XX..."
          "..XX...."
          ".XX....."
          "XX......"
          "X......."
          "........"},
    {'0', ".XXXX..."
          "XX..XX.."
          "XX.XXX.."
          "XXXXXX.."
          "XXX.XX.."
          "XX..XX.."
          ".XXXX..."
          "........"},
    {'1', "..XX...."
          ".XXX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "XXXXXX.."
          "........"},
    {'2', ".XXXX..."
          "XX..XX.."
          "....XX.."
          "..XXX..."
          ".XX....."
          "XX......"
          "XXXXXX.."
          "........"},
    {'3', ".XXXX..."
          "XX..XX.."
          "....XX.."
          "..XXX..."
          "....XX.."
          "XX..XX.."
          ".XXXX..."
          "........"},
    {'4', "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          "XXXXXX.."
          "....XX.."
          "....XX.."
          "....XX.."
          "........"},
    {'5', "XXXXXX.."
          "XX......"
          "XXXXX..."
          "....XX.."
          "....XX.."
          "XX..XX.."
          ".XXXX..."
          "........"},
    {'6', "..XXX..."
          ".XX....."
          "XX......"
          "XXXXX..."
          "XX..XX.."
          "XX..XX.."
          ".XXXX..."
          "........"},
    {'7', "XXXXXX.."
          "....XX.."
          "...XX..."
          "..XX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "........"},
    {'8', ".XXXX..."
          "XX..XX.."
          "XX..XX.."
          ".XXXX..."
          "XX..XX.."
          "XX..XX.."
          ".XXXX..."
          "........"},
    {'9', ".XXXX..."
          "XX..XX.."
          "XX..XX.."
          ".XXXXX.."
          "....XX.."
          "...XX..."
          ".XXX...."
          "........"},
    {':', "........"
          "..XX...."
          "..XX...."
          "........"
          "........"
          "..XX...."
          "..XX...."
          "........"},
    {';', "........"
          "..XX...."
          "..XX...."
          "........"
          "........"
          "..XX...."
          "..XX...."
          ".XX....."},
    {'<', ".....XX."
          "...XX..."
          ".XX....."
          "XX......"
          ".XX....."
          "...XX..."
          ".....XX."
          "........"},
    {'=', "........"
          "........"
          "XXXXXX.."
          "........"
          "XXXXXX.."
          "........"
          "........"
          "........"},
    {'>', "XX......"
          "..XX...."
          "....XX.."
          ".....XX."
          "....XX.."
          "..XX...."
          "XX......"
          "........"},
    {'?', ".XXXX..."
          "XX..XX.."
          "....XX.."
          "...XX..."
          "..XX...."
          "........"
          "..XX...."
          "........"},
    {'@', ".XXXXX.."
          "XX...XX."
          "XX.XXXX."
          "XX.XXXX."
          "XX.XXX.."
          "XX......"
          ".XXXXX.."
          "........"},
    {'A', "..XX...."
          ".XXXX..."
          "XX..XX.."
          "XX..XX.."
          "XXXXXX.."
          "XX..XX.."
          "XX..XX.."
          "........"},
    {'B', "XXXXX..."
          "XX..XX.."
          "XX..XX.."
          "XXXXX..."
          "XX..XX.."
          "XX..XX.."
          "XXXXX..."
          "........"},
    {'C', ".XXXX..."
          "XX..XX.."
          "XX......"
          "XX......"
          "XX......"
          "XX..XX.."
          ".XXXX..."
          "........"},
    {'D', "XXXX...."
          "XX.XX..."
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          "XX.XX..."
          "XXXX...."
          "........"},
    {'E', "XXXXXX.."
          "XX......"
          "XX......"
          "XXXXX..."
          "XX......"
          "XX......"
          "XXXXXX.."
          "........"},
    {'F', "XXXXXX.."
          "XX......"
          "XX......"
          "XXXXX..."
          "XX......"
          "XX......"
          "XX......"
          "........"},
    {'G', ".XXXX..."
          "XX..XX.."
          "XX......"
          "XX.XXX.."
          "XX..XX.."
          "XX..XX.."
          ".XXXXX.."
          "........"},
    {'H', "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          "XXXXXX.."
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          "........"},
    {'I', ".XXXX..."
          "..XX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "..XX...."
          ".XXXX..."
          "........"},
    {'J', "..XXXX.."
          "....XX.."
          "....XX.."
          "....XX.."
          "....XX.."
          "XX..XX.."
          ".XXXX..."
          "........"},
    {'K', "XX..XX.."
          "XX.XX..."
          "XXXX...."
          "XXX....."
          "XXXX...."
          "XX.XX..."
          "XX..XX.."
          "........"},
    {'L', "XX......"
          "XX......"
          "XX......"
          "XX......"
          "XX......"
          "XX......"
          "XXXXXX.."
          "........"},
    {'M', "XX...XX."
          "XXX.XXX."
          "XXXXXXX."
          "XX.X.XX."
          "XX...XX."
          "XX...XX."
          "XX...XX."
          "........"},
    {'N', "XX...XX."
          "XXX..XX."
          "XXXX.XX."
          "XX.XXXX."
          "XX..XXX."
          "XX...XX."
          "XX...XX."
          "........"},
    {'O', ".XXXXX.."
          "XX...XX."
          "XX...XX."
          "XX...XX."
          "XX...XX."
          "XX...XX."
          ".XXXXX.."
          "........"},
    {'P', "XXXXX..."
          "XX..XX.."
          "XX..XX.."
          "XXXXX..."
          "XX......"
          "XX......"
          "XX......"
          "........"},
    {'Q', ".XXXXX.."
          "XX...XX."
          "XX...XX."
          "XX...XX."
          "XX.X.XX."
          "XX..XX.."
          ".XXX.XX."
          "........"},
    {'R', "XXXXX..."
          "XX..XX.."
          "XX..XX.."
          "XXXXX..."
          "XX.XX..."
          "XX..XX.."
          "XX..XX.."
          "........"},
    {'S', ".XXXX..."
          "XX..XX.."
          "XX......"
          ".XXXX..."
          "....XX.."
          "XX..XX.."
          ".XXXX..."
          "........"},
    {'T', "XXXXXX.."
          "..XX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "........"},
    {'U', "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          ".XXXX..."
          "........"},
    {'V', "XX...XX."
          "XX...XX."
          "XX...XX."
          ".XX.XX.."
          ".XX.XX.."
          "..XXX..."
          "...X...."
          "........"},
    {'W', "XX...XX."
          "XX...XX."
          "XX...XX."
          "XX.X.XX."
          "XXXXXXX."
          "XXX.XXX."
          "XX...XX."
          "........"},
    {'X', "XX..XX.."
          "XX..XX.."
          ".XXXX..."
          "..XX...."
          ".XXXX..."
          "XX..XX.."
          "XX..XX.."
          "........"},
    {'Y', "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          ".XXXX..."
          "..XX...."
          "..XX...."
          "..XX...."
          "........"},
    {'Z', "XXXXXX.."
          "....XX.."
          "...XX..."
          "..XX...."
          ".XX....."
          "XX......"
          "XXXXXX.."
          "........"},
    {'[', ".XXXX..."
          ".XX....."
          ".XX....."
          ".XX....."
          ".XX....."
          ".XX....."
          ".XXXX..."
          "........"},
    {'\\', "XX......"
           ".XX....."
           "..XX...."
           "...XX..."
           "....XX.."
           ".....XX."
           "......X."
           "........"},
    {']', ".XXXX..."
          "...XX..."
          "...XX..."
          "...XX..."
          "...XX..."
          "...XX..."
          ".XXXX..."
          "........"},
    {'^', "...X...."
          "..XXX..."
          ".XX.XX.."
          "XX...XX."
          "........"
          "........"
          "........"
          "........"},
    {'_', "........"
          "........"
          "........"
          "........"
          "........"
          "........"
          "........"
          "XXXXXXX."},
    {'`', "XX......"
          ".XX....."
          "..XX...."
          "........"
          "........"
          "........"
          "........"
          "........"},
    {'a', "........"
          "........"
          ".XXXX..."
          "....XX.."
          ".XXXXX.."
          "XX..XX.."
          ".XXXXX.."
          "........"},
    {'b', "XX......"
          "XX......"
          "XXXXX..."
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          "XXXXX..."
          "........"},
    {'c', "........"
          "........"
          ".XXXX..."
          "XX..XX.."
          "XX......"
          "XX..XX.."
          ".XXXX..."
          "........"},
    {'d', "....XX.."
          "....XX.."
          ".XXXXX.."
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          ".XXXXX.."
          "........"},
    {'e', "........"
          "........"
          ".XXXX..."
          "XX..XX.."
          "XXXXXX.."
          "XX......"
          ".XXXX..."
          "........"},
    {'f', "..XXXX.."
          ".XX....."
          "XXXXX..."
          ".XX....."
          ".XX....."
          ".XX....."
          ".XX....."
          "........"},
    {'g', "........"
          "........"
          ".XXXXX.."
          "XX..XX.."
          "XX..XX.."
          ".XXXXX.."
          "....XX.."
          ".XXXX..."},
    {'h', "XX......"
          "XX......"
          "XXXXX..."
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          "........"},
    {'i', "..XX...."
          "........"
          ".XXX...."
          "..XX...."
          "..XX...."
          "..XX...."
          ".XXXX..."
          "........"},
    {'j', "....XX.."
          "........"
          "...XXX.."
          "....XX.."
          "....XX.."
          "....XX.."
          "XX..XX.."
          ".XXXX..."},
    {'k', "XX......"
          "XX......"
          "XX..XX.."
          "XX.XX..."
          "XXXX...."
          "XX.XX..."
          "XX..XX.."
          "........"},
    {'l', ".XXX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "...XXX.."
          "........"},
    {'m', "........"
          "........"
          "XXXXXX.."
          "XX.X.XX."
          "XX.X.XX."
          "XX.X.XX."
          "XX.X.XX."
          "........"},
    {'n', "........"
          "........"
          "XXXXX..."
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          "........"},
    {'o', "........"
          "........"
          ".XXXX..."
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          ".XXXX..."
          "........"},
    {'p', "........"
          "........"
          "XXXXX..."
          "XX..XX.."
          "XX..XX.."
          "XXXXX..."
          "XX......"
          "XX......"},
    {'q', "........"
          "........"
          ".XXXXX.."
          "XX..XX.."
          "XX..XX.."
          ".XXXXX.."
          "....XX.."
          "....XXX."},
    {'r', "........"
          "........"
          "XX.XXX.."
          "XXX....."
          "XX......"
          "XX......"
          "XX......"
          "........"},
    {'s', "........"
          "........"
          ".XXXXX.."
          "XX......"
          ".XXXX..."
          "....XX.."
          "XXXXX..."
          "........"},
    {'t', ".XX....."
          ".XX....."
          "XXXX...."
          ".XX....."
          ".XX....."
          ".XX..X.."
          "..XXX..."
          "........"},
    {'u', "........"
          "........"
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          ".XXXXX.."
          "........"},
    {'v', "........"
          "........"
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          ".XXXX..."
          "..XX...."
          "........"},
    {'w', "........"
          "........"
          "XX...XX."
          "XX...XX."
          "XX.X.XX."
          "XXXXXXX."
          ".XX.XX.."
          "........"},
    {'x', "........"
          "........"
          "XX..XX.."
          ".XXXX..."
          "..XX...."
          ".XXXX..."
          "XX..XX.."
          "........"},
    {'y', "........"
          "........"
          "XX..XX.."
          "XX..XX.."
          "XX..XX.."
          ".XXXXX.."
          "....XX.."
          ".XXXX..."},
    {'z', "........"
          "........"
          "XXXXXX.."
          "...XX..."
          "..XX...."
          ".XX....."
          "XXXXXX.."
          "........"},
    {'{', "...XXX.."
          "..XX...."
          "..XX...."
          "XXX....."
          "..XX...."
          "..XX...."
          "...XXX.."
          "........"},
    {'|', "..XX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "..XX...."
          "........"},
    {'}', "XXX....."
          "..XX...."
          "..XX...."
          "...XXX.."
          "..XX...."
          "..XX...."
          "XXX....."
          "........"},
    {'~', "........"
          ".XXX.XX."
          "XX.XXX.."
          "........"
          "........"
          "........"
          "........"
          "........"},
};

// Shown for every code outside 32..126: a thin-walled box, unlike any printable character.
constexpr std::string_view kBoxArt =
    "........"
    "XXXXXX.."
    "X....X.."
    "X....X.."
    "X....X.."
    "XXXXXX.."
    "........"
    "........";
// clang-format on

// Turns one picture into row bytes. A malformed picture (wrong length, a stray character, a lit
// right-hand column) throws, which stops the compile because the tables below are constexpr.
constexpr Glyph FromArt(std::string_view art) {
  // Checked before the loops because they index up to character 63 and rely on the picture being
  // that long. Dropping one character from a row gives 63 and adding one gives 65, so either slip
  // ends here. The total alone is counted: the string carries no row boundaries to compare with.
  if (art.size() != 64) throw std::logic_error("a glyph picture has 8 rows of 8 characters");
  // The braces zero all eight rows, so the array has a definite value throughout constant
  // evaluation. On the path that returns, each row is then overwritten by the loop.
  Glyph glyph{};
  // Rows are taken in the order they are drawn, so glyph[0] is the top of the character, the order
  // the header promises to callers.
  for (std::size_t row = 0; row < 8; ++row) {
    // Starts afresh for each row, so after eight shifts it holds that row's pixels and nothing
    // else, a value from 0 to 255. An unsigned int leaves room for the shifts without narrowing at
    // every step; the cut to a byte comes once, at the end of the row.
    unsigned bits = 0;
    for (std::size_t column = 0; column < 8; ++column) {
      // Eight characters per row, so row 2, column 3 is character 19 of the picture.
      const char pixel = art[row * 8 + column];
      // Anything else, such as a small x or a blank, is refused rather than read as a clear pixel;
      // otherwise a typing slip would quietly leave a hole in the letter.
      if (pixel != 'X' && pixel != '.') throw std::logic_error("a glyph pixel is 'X' or '.'");
      // Each step moves the earlier pixels up one bit and puts the new one in bit 0, so the first
      // pixel read ends in bit 7 after the remaining seven shifts. For the row XX.XXX.. of the
      // digit 0, bits runs through 1, 3, 6, 13, 27, 55, 110 and 220, which is 0xDC.
      bits = (bits << 1) | (pixel == 'X' ? 1u : 0u);
    }
    // Bit 0 is column 7 only once the whole row has been shifted in, so this test has to stand
    // after the inner loop. Column 6 may be lit: the underscore's XXXXXXX. gives 254 and passes,
    // while eight lit pixels would give 255 and throw.
    if ((bits & 1u) != 0) throw std::logic_error("a glyph keeps its right-hand column clear");
    // The cast loses nothing, since bits is at most 254 once the check above has passed.
    glyph[row] = static_cast<std::uint8_t>(bits);
  }
  return glyph;
}

// Packs all the drawings into an array indexed by code minus kFirstPrintable. It runs as the
// initialiser of the constexpr kPrintable, so each throw on its way, here or in FromArt, shows up
// as a build failure and not as an exception in the running program.
constexpr std::array<Glyph, kPrintableCount> BuildPrintable() {
  std::array<Glyph, kPrintableCount> glyphs{};
  // The same i indexes the drawings and the finished glyphs, so the order of the source table
  // carries straight over to the lookup table.
  for (std::size_t i = 0; i < kPrintableCount; ++i) {
    // Entry i must be the character 32 + i: entry 33, for instance, has to be 'A', code 65. A
    // swapped, repeated or left-out picture breaks this at the first entry out of place. Without
    // the check such a slip would compile, and GlyphFor would return the wrong shapes, since it
    // goes by position. The cast brings the char to the type of the right-hand side; a negative
    // code would become a huge value and fail as well.
    if (static_cast<std::size_t>(kDrawings[i].code) != kFirstPrintable + i) {
      throw std::logic_error("glyph pictures are listed in character order");
    }
    // Done after the order check, so an entry left empty by a table that is too short is reported
    // as out of order before its missing art is looked at.
    glyphs[i] = FromArt(kDrawings[i].art);
  }
  return glyphs;
}

// Being constexpr, the table is complete before any code runs, so GlyphFor can be called even
// while other globals are being initialised. It holds 95 glyphs of eight bytes, 760 bytes of
// pixels, and is never written to.
constexpr std::array<Glyph, kPrintableCount> kPrintable = BuildPrintable();
// Kept apart from kPrintable, as it belongs to no single code, but packed under the same checks.
// Its rows come out as 0, 0xFC, 0x84, 0x84, 0x84, 0xFC, 0, 0.
constexpr Glyph kBox = FromArt(kBoxArt);

}  // namespace

// Has an answer for all 256 values of code, so callers need no check of their own. The reference
// is to a constant that lasts for the whole program, so it may be kept, and two codes without a
// picture yield the very same object. A char with a negative value arrives here converted to 128
// or above and gets the box.
const Glyph& GlyphFor(std::uint8_t code) {
  // Widened to the type of the limits, so the comparisons and the subtraction below are all done
  // in std::size_t.
  const std::size_t index = code;
  // Must come before the subtraction: code 10 less 32 would wrap round to an enormous unsigned
  // index, and code 127 would give 95, one past the last glyph.
  if (index < kFirstPrintable || index > kLastPrintable) return kBox;
  // The index now lies between 0 and 94: a space gives 0, 'A' gives 65 - 32 = 33 and the tilde
  // gives 94.
  return kPrintable[index - kFirstPrintable];
}

}  // namespace fd
