#include "platform/poll_pacer.h"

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

void PollPacer::KeyTaken(Micros now) {
  sinceLook_ = 0;
  if (deadline_ > now) deadline_ = now;
}

std::optional<Micros> PollPacer::FrameStart(Micros now) const {
  if (deadline_ - now >= pacing_.frameSlack) return deadline_;
  return std::nullopt;
}

}  // namespace fd
