// Setting an environment variable for the test program and every library it calls, in a
// POSIX and a Windows form.
#pragma once

#include <cstdlib>

namespace fd::rig {

// Sets (or replaces) the variable; SDL and std::getenv both see it afterwards.
inline void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

}  // namespace fd::rig
