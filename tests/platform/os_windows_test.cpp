// The operating system's calls in their Windows form: Ctrl+C, Ctrl+Break and closing the
// console as end requests, standard error quieted and restored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os.h"

namespace fd::test {
namespace {

// Waits for the console's control thread to have run the handlers (a second at most).
bool AwaitRequest() {
  for (int i = 0; i < 1000 && !os::EndRequestWatch::Requested(); ++i) Sleep(1);
  return os::EndRequestWatch::Requested();
}

TEST(Os, CtrlCAndCtrlBreakAreEndRequestsWhileWatched) {
  // A console of the test's own, so that control events have somewhere to come from.
  FreeConsole();
  ASSERT_NE(AllocConsole(), 0);
  for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
    {
      const os::EndRequestWatch watch;
      EXPECT_FALSE(os::EndRequestWatch::Requested()) << event;
      if (GenerateConsoleCtrlEvent(event, 0) == 0) {
        // Wine's consoles without a terminal behind them send no control events; there
        // scripts/test.d/windows sends the game a Ctrl+C through Wine's own signal instead.
        FreeConsole();
        GTEST_SKIP() << "this console sends no control events";
      }
      EXPECT_TRUE(AwaitRequest()) << event;
    }
    // A new watch starts with no request.
    const os::EndRequestWatch again;
    EXPECT_FALSE(os::EndRequestWatch::Requested()) << event;
  }
  FreeConsole();
}

TEST(Os, QuietStderrHidesOnlyWhatIsWrittenWhileItLives) {
  const std::string path = testing::TempDir() + "fd-os-test-stderr";
  std::fflush(stderr);
  const int real = _dup(_fileno(stderr));
  ASSERT_GE(real, 0);
  ASSERT_NE(std::freopen(path.c_str(), "w", stderr), nullptr);
  std::fputs("before\n", stderr);
  {
    const os::QuietStderr quiet;
    std::fputs("library noise\n", stderr);
    // Written past stdio, straight to the descriptor, as a library's own output may be.
    static_cast<void>(_write(_fileno(stderr), "raw noise\n", 10));
  }
  std::fputs("after\n", stderr);
  std::fflush(stderr);
  _dup2(real, _fileno(stderr));
  _close(real);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Standard error is a text stream: its line ends are CR LF.
  EXPECT_EQ(text.str(), "before\r\nafter\r\n");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace fd::test
