#include "host/live/host_messages.h"

#include <algorithm>
#include <cctype>

namespace zv::live {
namespace {

// The status without its figures: "left ship, right: 10.0.0.2:5000, round
// trip # ms".
std::string WithoutFigures(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0)
      out += c;
    else if (out.empty() || out.back() != '#')
      out += '#';
  }
  return out;
}

// Waiting for a player, or joining one: the address and code to give, or
// whom it waits for, stay in view until something happens.
bool Waits(const std::string& status) {
  return status.find("waiting") != std::string::npos || status.rfind("joining ", 0) == 0;
}

}  // namespace

void HostMessages::Note(std::string text, WallTime now) {
  if (text.empty()) return;
  notes_.push_back({std::move(text), now + kShown});
  while (notes_.size() > kNotesAtOnce) notes_.pop_front();
}

void HostMessages::Status(std::string text, WallTime now) {
  const bool sameKind = WithoutFigures(text) == WithoutFigures(status_);
  status_ = std::move(text);
  if (!sameKind) statusUntil_ = now + kShown;
}

std::vector<std::string> HostMessages::Lines(WallTime now, const std::optional<std::string>& pinned) {
  std::vector<std::string> lines;
  if (!status_.empty() && (now < statusUntil_ || Waits(status_))) lines.push_back(status_);
  if (pinned) lines.push_back(*pinned);
  std::erase_if(notes_, [&](const Shown& note) { return now >= note.until; });
  for (const Shown& note : notes_) lines.push_back(note.text);
  return lines;
}

}  // namespace zv::live
