#include "platform/os.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace fd::test {
namespace {

TEST(Os, AnInterruptOrTerminationIsAnEndRequestWhileWatched) {
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    {
      const os::EndRequestWatch watch;
      EXPECT_FALSE(os::EndRequestWatch::Requested()) << signal;
      ASSERT_EQ(std::raise(signal), 0);
      EXPECT_TRUE(os::EndRequestWatch::Requested()) << signal;
    }
    // The handler that was there before is back.
    struct sigaction after {};
    sigaction(signal, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << signal;
    // A new watch starts with no request.
    const os::EndRequestWatch again;
    EXPECT_FALSE(os::EndRequestWatch::Requested()) << signal;
  }
}

TEST(Os, QuietStderrHidesOnlyWhatIsWrittenWhileItLives) {
  // Standard error goes to a file for the test, so what reaches it can be read back.
  const std::string path = testing::TempDir() + "fd-os-test-stderr";
  std::fflush(stderr);
  const int real = dup(STDERR_FILENO);
  ASSERT_GE(real, 0);
  ASSERT_NE(std::freopen(path.c_str(), "w", stderr), nullptr);
  std::fputs("before\n", stderr);
  {
    const os::QuietStderr quiet;
    std::fputs("library noise\n", stderr);
    // Written past stdio, straight to the descriptor, as a library's own output may be.
    EXPECT_EQ(write(STDERR_FILENO, "raw noise\n", 10), 10);
  }
  std::fputs("after\n", stderr);
  std::fflush(stderr);
  dup2(real, STDERR_FILENO);
  close(real);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "before\nafter\n");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace fd::test
