/*
 * Hands key bytes to the machine by number: next_ is the number of the byte due, and PeekKey finds
 * it in the script, or for a source in kept_ or the one read ahead. RewindKeys only moves the
 * number back, so the same bytes come again.
 */
#include "host/headless_host.h"

#include "host/print_line.h"

#include <cstdio>

namespace zv {

std::optional<KeyEvent> HeadlessHost::PeekKey(Cycle now, Cycle limit) {
  peekedAt_ = now;
  const KeyEvent* next = nullptr;
  if (!source_) {
    next = next_ < script_.size() ? &script_[next_] : nullptr;
  } else if (next_ < keptFrom_ + kept_.size()) {
    next = &kept_[next_ - keptFrom_].event;  // played again after going back
  } else {
    if (!sourced_ && !sourceDone_) {
      sourced_ = source_();
      sourceDone_ = !sourced_;
    }
    next = sourced_ ? &*sourced_ : nullptr;
  }
  if (next == nullptr || next->stamp > limit) return std::nullopt;
  KeyEvent event = *next;
  if (event.stamp < now) event.stamp = now;  // a key queued late is delivered at once
  return event;
}

void HeadlessHost::PopKey() {
  // Only a byte fresh from the source is stored; one played again is in kept_ already and just
  // moves the number on.
  if (source_ && next_ == keptFrom_ + kept_.size() && sourced_) {
    kept_.push_back({*sourced_, peekedAt_});
    sourced_.reset();
    // The byte just added bears peekedAt_ itself, so the loop ends before kept_ is empty.
    while (kept_.front().at + TickStamp(kKeptTicks) < peekedAt_) {
      kept_.pop_front();
      ++keptFrom_;
    }
  }
  ++next_;
}

void HeadlessHost::RewindKeys(uint64_t delivered) {
  if (source_ && delivered < keptFrom_) Fault("the key stream cannot go back that far");
  const size_t end = source_ ? keptFrom_ + kept_.size() : script_.size();
  next_ = delivered < end ? static_cast<size_t>(delivered) : end;
}

void HeadlessHost::WaitUntil(Cycle when) {
  // A wait that ends exactly at stopAt still goes through.
  if (stopAt && when > *stopAt) {
    stopped = true;
    throw ProgramEnd{0};
  }
}

void HeadlessHost::Speaker(const SpeakerEvent& event) {
  if (keepSpeakerEvents) speakerEvents.push_back(event);
  if (onSpeaker) onSpeaker(event);
}

void HeadlessHost::AfterTick(uint64_t tick) {
  if (onTick) onTick(tick);
}

void HeadlessHost::Print(std::string_view text) {
  printed.append(text);
  printed.push_back('\n');
  if (echoPrint) PrintLine(text);
}

void HeadlessHost::Fault(std::string_view what) { ReportFault(what); }

}  // namespace zv
