// The headless runner in real time, where a key that a platform in front of it gave (the
// network guest's, through the host's platform) meets its empty polls' pace.
#include "platform/headless/realtime_platform.h"

#include <gtest/gtest.h>

#include "platform/polls_lead.h"

namespace fd::test {
namespace {

RealtimePlatform::Options LongLead() {
  RealtimePlatform::Options options;
  options.pacing = kLongLeadPacing;
  return options;
}

// The key forgives the polls' lead as the script's own keys do, so the picture that shows
// it is not held back; with no key the picture waits for the polls' time.
TEST(RealtimePlatformTest, AKeyGivenInFrontEndsThePollsLeadAsTheScriptsOwnKeysDo) {
  {
    RealtimePlatform platform(LongLead());
    const LeadOutcome after =
        PresentAfterLead(platform, 100'000'000, true, [&] { platform.Wake(); });
    EXPECT_FALSE(after.woken) << "the picture after a key given in front waited for the polls";
  }
  RealtimePlatform platform(LongLead());
  const LeadOutcome after = PresentAfterLead(platform, 150'000, false, [&] { platform.Wake(); });
  EXPECT_GE(after.presentedAfter, 140'000) << "the polls' time was not slept off";
}

}  // namespace
}  // namespace fd::test
