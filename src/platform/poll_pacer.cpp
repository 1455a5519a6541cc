#include "platform/poll_pacer.h"

#include <algorithm>

namespace fd {

PollPacer::Step PollPacer::Look(Micros now) {
  sinceLook_ = 0;
  // A deadline that fell behind because the game was busy, or a sleep woke late, is caught
  // up by the next polls when it is close; further behind, it starts again from now rather
  // than let a burst of polls run unpaced.
  if (now - deadline_ > pacing_.lateSlack) deadline_ = now;
  if (deadline_ - now > pacing_.sleepAhead) return {Step::Kind::kSleep, now, deadline_};
  return {Step::Kind::kLooked, now, 0};
}

Micros PollPacer::EmptyPolls(int polls, Micros now) {
  sinceLook_ = 0;
  if (now - deadline_ > pacing_.lateSlack) deadline_ = now;
  const Micros start = deadline_;
  if (polls > 0) deadline_ += static_cast<Micros>(polls) * pacing_.pollCost;
  return start;
}

int PollPacer::PollsMadeBy(Micros start, int polls, Micros now) const {
  if (polls <= 0) return 0;
  const Micros passed =
      now <= start || pacing_.pollCost <= 0 ? 0 : (now - start) / pacing_.pollCost;
  return static_cast<int>(std::min<Micros>(passed + 1, polls));
}

void PollPacer::KeyTaken(Micros now) {
  sinceLook_ = 0;
  if (deadline_ > now) deadline_ = now;
}

std::optional<Micros> PollPacer::FrameStart(Micros now) const {
  if (deadline_ - now >= pacing_.frameSlack) return deadline_;
  return std::nullopt;
}

}  // namespace fd
