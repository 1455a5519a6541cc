// The error the SDL platform throws when it cannot open its window.
#pragma once

#include <stdexcept>

namespace fd {

// There is no display to open the window on; what() says why.
class NoDisplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace fd
