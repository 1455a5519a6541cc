// Writes a picture as a 640 x 200 RGB PNG, one PNG pixel per screen pixel, through the
// palette (number 0 showing as the picture's background).
#pragma once

#include <string>

#include "platform/platform.h"

namespace fd {

// Returns false (with errno-style message in *error) when the file cannot be written.
bool WritePng(const std::string& path, const Picture& picture, std::string* error);

}  // namespace fd
