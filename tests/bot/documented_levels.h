// The computer opponent's levels as the README's table documents them, written out here so
// that the tests hold the shipped numbers rather than read them back from the table they
// test.
#pragma once

#include "platform/platform.h"

namespace fd::test {

struct DocumentedLevel {
  int number;
  Micros reaction;     // microseconds
  Micros keyInterval;  // microseconds: 1 s over the keys a second at most
  Micros pause;        // the longest pause before a key, microseconds
  int slipPercent;
  Micros stepPause;  // the longest pause before a step, microseconds
  bool keysThroughReload;
};

inline constexpr DocumentedLevel kDocumentedLevels[] = {
    {1, 560'000, 300'000, 250'000, 20, 650'000, false},
    {2, 390'000, 200'000, 90'000, 11, 650'000, false},
    {3, 390'000, 160'000, 90'000, 9, 760'000, true},
    {4, 410'000, 138'000, 80'000, 7, 700'000, true},
    {5, 230'000, 118'000, 60'000, 4, 350'000, true},
};

inline const DocumentedLevel& Documented(int level) {
  return kDocumentedLevels[level - 1];
}

}  // namespace fd::test
