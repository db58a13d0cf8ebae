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
  if (options.timeOfDay) {
    settings.timeOfDay = *options.timeOfDay;
  } else if (settings.log.timeOfDay) {
    settings.timeOfDay = *settings.log.timeOfDay;
  } else {
    settings.timeOfDay = options.headless ? 0 : TimeOfDayNow();
  }
  settings.passesPerTick = options.passesPerTick.value_or(settings.log.passesPerTick.value_or(kDefaultPassesPerTick));
  return true;
}

uint32_t TimeOfDayNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return TimeOfDayAt(static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec);
}

bool WriteRecord(const std::string& path, const Machine& machine, const RunSettings& settings, std::string& error) {
  InputLog log;
  log.timeOfDay = settings.timeOfDay;
  log.passesPerTick = settings.passesPerTick;
  log.events = machine.recorded;
  if (!WriteInputLog(path, log, error)) {
    error = "zorvanek: " + error;
    return false;
  }
  return true;
}

bool TickOutputs::Open(const Options& options, std::string& error) {
  dumps_ = {options.dumps.begin(), options.dumps.end()};
  tracePath_ = options.trace;
  if (tracePath_.empty()) return true;
  trace_.open(tracePath_, std::ios::binary | std::ios::trunc);
  if (!trace_) {
    error = "zorvanek: " + tracePath_ + ": cannot write: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool TickOutputs::AfterTick(const Game& game, uint64_t tick, std::string& error) {
  if (trace_.is_open()) trace_ << TraceLine(game, tick) << '\n';
  for (auto [it, end] = dumps_.equal_range(tick); it != end; ++it) {
    if (!WriteWhole(it->second, PictureAsPbm(game.machine.video), error)) return false;
  }
  return true;
}

bool TickOutputs::Close(std::string& error) {
  if (trace_.is_open() && !trace_.flush()) {
    error = "zorvanek: " + tracePath_ + ": cannot write";
    return false;
  }
  return true;
}

int RunHeadless(const Options& options, const RunSettings& settings, std::string& error) {
  HeadlessHost host(settings.log.events);
  Machine machine(host, settings.timeOfDay);
  machine.passesPerTick = settings.passesPerTick;
  machine.recordKeys = !options.record.empty();
  Game game(machine);

  TickOutputs outputs;
  if (!outputs.Open(options, error)) return 1;
  std::ofstream speakerLog;
  if (!options.speakerLog.empty()) {
    speakerLog.open(options.speakerLog, std::ios::binary | std::ios::trunc);
    if (!speakerLog) {
      error = "zorvanek: " + options.speakerLog + ": cannot write: " + std::strerror(errno);
      return 1;
    }
  }
  host.keepSpeakerEvents = !options.wav.empty();
  if (speakerLog.is_open()) {
    host.onSpeaker = [&](const SpeakerEvent& e) {
      speakerLog << e.stamp << ',' << SpeakerOpName(e.op) << ',' << e.value << '\n';
    };
  }

  const uint64_t lastKeyTick = host.LastScriptStamp() / kTickCycles;
  bool stoppedUnended = false;
  host.onTick = [&](uint64_t tick) {
    if (!outputs.AfterTick(game, tick, error)) throw ProgramEnd{1};
    if (options.ticks && tick >= *options.ticks) throw ProgramEnd{0};
    if (!options.ticks && tick > lastKeyTick + kHeadlessGraceTicks) {
      stoppedUnended = true;
      throw ProgramEnd{1};
    }
  };

  int status = RunProgram(game);
  if (stoppedUnended) {
    error = "zorvanek: the input log ended without ending the program; stopped after tick " +
            std::to_string(machine.TicksDelivered());
  }
  if (!options.record.empty() && !WriteRecord(options.record, machine, settings, error)) status = 1;
  if (!options.wav.empty()) {
    std::vector<int16_t> samples = RenderSpeaker(host.speakerEvents, machine.Now());
    if (const WavResult written = WriteWav(options.wav, samples, SpeakerSynth::kDefaultRate); !written.ok) {
      error = "zorvanek: " + written.error;
      status = 1;
    }
  }
  if (!outputs.Close(error)) status = 1;
  return status;
}

}  // namespace zv
