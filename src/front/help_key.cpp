/*
 * Passes keys from the inner platform to the match through a filter that only notes an F1; the
 * help itself runs after the inner call has returned.
 */
#include "front/help_key.h"

#include "front/menu.h"

namespace fd::front {

void HelpKey::Filter::Push(KeyPress key) {
  if (help_.asked_) {
    help_.after_.push_back(key);
  } else if (key == KeyPress::Extended(kF1Scan)) {
    help_.asked_ = true;
  } else {
    out_.Push(key);
  }
}

void HelpKey::Present(const Picture& picture) {
  last_ = picture;
  inner().Present(picture);
}

void HelpKey::HelpIfAsked(KeySink& sink) {
  if (!asked_) return;
  showHelp_();
  asked_ = false;
  if (last_.pixels != nullptr) inner().Present(last_);
  for (const KeyPress key : after_) sink.Push(key);
  after_.clear();
}

void HelpKey::TakeKeys(KeySink& sink, KeyAsk ask) {
  Filter filter(sink, *this);
  inner().TakeKeys(filter, ask);
  HelpIfAsked(sink);
}

int HelpKey::PollKeys(KeySink& sink, int polls) {
  int made = 0;
  while (made < polls) {
    Filter filter(sink, *this);
    // If an F1 ends the batch after 3 of 10 polls, the next round asks for the remaining 7.
    made += inner().PollKeys(filter, polls - made);
    if (!asked_) break;
    HelpIfAsked(sink);
    if (!sink.Empty()) break;
  }
  return made;
}

}  // namespace fd::front
