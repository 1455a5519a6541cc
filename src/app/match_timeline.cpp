/*
 * Replays a match to a chosen frame by restoring the nearest earlier saved point and running on
 * from there. StartFrom rebuilds console and match and sets the keys to fit; Run then plays
 * frames, saving points as it goes. Points stay sorted by frame, which the search in StartFrom
 * relies on.
 */
#include "app/match_timeline.h"

#include <algorithm>

namespace fd::app {

MatchTimeline::MatchTimeline(Platform& platform, replay::ReplayKeys& keys, std::int64_t spacing,
                             std::size_t mostPoints)
    : platform_(platform),
      keys_(keys),
      spacing_(std::max<std::int64_t>(1, spacing)),
      mostPoints_(mostPoints) {
  // Enough room that thinning never has to grow the vector.
  points_.reserve(mostPoints_ + 1);
  StartFrom(0);
}

bool MatchTimeline::Decided() const {
  return match_ && (match_->state().player(1).health <= 0 || match_->state().player(2).health <= 0);
}

std::int64_t MatchTimeline::StartFrom(std::int64_t frame) {
  // The match goes first because it was built on the console replaced next.
  match_.reset();
  console_.emplace(platform_);
  match_.emplace(*console_);
  const auto after = std::upper_bound(points_.begin(), points_.end(), frame,
                                      [](std::int64_t f, const Point& p) { return f < p.frame; });
  if (after == points_.begin()) {
    keys_.Restore({});
    opened_ = false;
    return 0;
  }
  // With points at 100, 200 and 300, frame 250 resumes at 200.
  const Point& point = *(after - 1);
  keys_.Restore(point.keys);
  console_->Restore(point.console);
  match_->Resume(point.state, point.frame);
  opened_ = true;
  return point.frame;
}

void MatchTimeline::SaveIfDue() {
  const std::int64_t frame = match_->frames();
  if (mostPoints_ == 0 || frame == 0 || frame % spacing_ != 0) return;
  // A re-run passes frames already covered; adding them again would break the order.
  if (!points_.empty() && points_.back().frame >= frame) return;
  points_.push_back({frame, match_->state(), console_->Save(), keys_.position()});
  if (points_.size() <= mostPoints_) return;
  // Too many: keep those on the doubled spacing, in order.
  spacing_ *= 2;
  // With 24 points allowed at spacing 100, the one at 2500 leaves 200 to 2400, 12 points.
  std::erase_if(points_, [this](const Point& p) { return p.frame % spacing_ != 0; });
}

void MatchTimeline::Run(std::int64_t until) {
  if (!opened_) {
    match_->OpenMatch();
    opened_ = true;
  }
  while (match_->frames() < until) {
    SaveIfDue();
    match_->RunFrame();
  }
}

}  // namespace fd::app
