#include "app/session.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>

#include "program/program.h"
#include "state/timing.h"
#include "host/trace.h"
#include "host/headless_host.h"
#include "host/speaker_synth.h"
#include "host/wav.h"

namespace zv {

namespace {

bool WriteWhole(const std::string& path, const std::string& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    error = "zorvanek: " + path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  return true;
}

const char* SpeakerOpName(SpeakerOp op) {
  switch (op) {
    case SpeakerOp::Tone: return "tone";
    case SpeakerOp::Off: return "off";
    case SpeakerOp::Click: return "click";
  }
  return "off";
}

}  // namespace

bool ResolveSettings(const Options& options, RunSettings& settings, std::string& error) {
  if (!options.input.empty() && !ReadInputLog(options.input, settings.log, error)) {
    error = "zorvanek: " + error;
    return false;
  }
  const InputLog& log = settings.log;
  auto warnIfOverridden = [&](const char* name, const auto& given, const auto& logged) {
    if (given && logged && *given != *logged)
      settings.warnings.push_back("zorvanek: warning: --" + std::string(name) + " " + std::to_string(*given) +
                                  " overrides the input log's " + name + " " + std::to_string(*logged));
  };
  warnIfOverridden("time-of-day", options.timeOfDay, log.timeOfDay);
  warnIfOverridden("passes-per-tick", options.passesPerTick, log.passesPerTick);
  if (options.timeOfDay) {
    settings.timeOfDay = *options.timeOfDay;
  } else if (log.timeOfDay) {
    settings.timeOfDay = *log.timeOfDay;
  } else {
    settings.timeOfDay = options.headless ? 0 : TimeOfDayNow();
  }
  settings.passesPerTick = options.passesPerTick.value_or(log.passesPerTick.value_or(kDefaultPassesPerTick));
  return true;
}

uint32_t TimeOfDayNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return TimeOfDayAt(static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec);
}

bool TickOutputs::Open(const Options& options, const RunSettings& settings, std::string& error) {
  dumps_ = {options.dumps.begin(), options.dumps.end()};
  if (!options.record.empty()) {
    InputLog header;
    header.timeOfDay = settings.timeOfDay;
    header.passesPerTick = settings.passesPerTick;
    if (!record_.Open(options.record, header, error)) {
      error = "zorvanek: " + error;
      return false;
    }
  }
  tracePath_ = options.trace;
  if (tracePath_.empty()) return true;
  trace_.open(tracePath_, std::ios::binary | std::ios::trunc);
  if (!trace_) {
    error = "zorvanek: " + tracePath_ + ": cannot write: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool TickOutputs::AppendRecord(const Machine& machine, std::string& error) {
  if (!record_.IsOpen() || recordWritten_ == machine.recorded.size()) return true;
  const std::span<const KeyEvent> fresh = std::span(machine.recorded).subspan(recordWritten_);
  recordWritten_ = machine.recorded.size();
  if (record_.Append(fresh, error)) return true;
  error = "zorvanek: " + error;
  return false;
}

bool TickOutputs::AfterTick(const Game& game, uint64_t tick, std::string& error) {
  if (!AppendRecord(game.machine, error)) return false;
  if (trace_.is_open()) trace_ << TraceLine(game, tick) << '\n';
  for (auto [it, end] = dumps_.equal_range(tick); it != end; ++it) {
    if (!WriteWhole(it->second, PictureAsPbm(game.machine.video), error)) return false;
  }
  return true;
}

bool TickOutputs::Close(const Machine& machine, std::string& error) {
  bool ok = AppendRecord(machine, error);
  if (ok && !record_.Close(error)) {
    error = "zorvanek: " + error;
    ok = false;
  }
  if (trace_.is_open() && !trace_.flush()) {
    error = "zorvanek: " + tracePath_ + ": cannot write";
    ok = false;
  }
  if (const auto unreached = dumps_.upper_bound(machine.TicksDelivered()); ok && unreached != dumps_.end()) {
    error = "zorvanek: warning: --dump " + std::to_string(unreached->first) + "=" + unreached->second +
            ": the run ended after tick " + std::to_string(machine.TicksDelivered()) + ", nothing written";
    ok = false;
  }
  return ok;
}

RunLimit::RunLimit(const Options& options, const InputLog& log, bool headless) : ticks_(options.ticks) {
  const uint64_t lastKeyTick = log.events.empty() ? 0 : log.events.back().stamp / kTickCycles;
  if (headless && !options.ticks) graceEnd_ = lastKeyTick + kHeadlessGraceTicks;
}

void RunLimit::AfterTick(uint64_t tick) {
  if (ticks_ && tick >= *ticks_) throw ProgramEnd{0};
  if (graceEnd_ && tick > *graceEnd_) {
    unended_ = true;
    throw ProgramEnd{1};
  }
}

std::string RunLimit::Unended(const Machine& machine) const {
  if (!unended_) return {};
  return "zorvanek: the input log ended without ending the program; stopped after tick " +
         std::to_string(machine.TicksDelivered());
}

int RunHeadless(const Options& options, const RunSettings& settings, std::string& error) {
  TickOutputs outputs;
  if (!outputs.Open(options, settings, error)) return 2;
  std::ofstream speakerLog;
  if (!options.speakerLog.empty()) {
    speakerLog.open(options.speakerLog, std::ios::binary | std::ios::trunc);
    if (!speakerLog) {
      error = "zorvanek: " + options.speakerLog + ": cannot write: " + std::strerror(errno);
      return 2;
    }
  }
  HeadlessHost host(settings.log.events);
  Machine machine(host, settings.timeOfDay);
  machine.passesPerTick = settings.passesPerTick;
  machine.recordKeys = outputs.Recording();
  Game game(machine);

  host.keepSpeakerEvents = !options.wav.empty();
  if (speakerLog.is_open()) {
    host.onSpeaker = [&](const SpeakerEvent& e) {
      speakerLog << e.stamp << ',' << SpeakerOpName(e.op) << ',' << e.value << '\n';
    };
  }

  RunLimit limit(options, settings.log, true);
  host.onTick = [&](uint64_t tick) {
    if (!outputs.AfterTick(game, tick, error)) throw ProgramEnd{1};
    limit.AfterTick(tick);
  };

  int status = RunProgram(game);
  if (const std::string unended = limit.Unended(machine); !unended.empty()) error = unended;
  if (!options.wav.empty()) {
    std::vector<int16_t> samples = RenderSpeaker(host.speakerEvents, machine.Now());
    if (const WavResult written = WriteWav(options.wav, samples, SpeakerSynth::kDefaultRate); !written.ok) {
      error = "zorvanek: " + written.error;
      status = 1;
    }
  }
  if (!outputs.Close(machine, error)) status = 1;
  return status;
}

}  // namespace zv
