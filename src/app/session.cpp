/*
 * Prepares and carries out one run: it refuses clashing files, settles the start values, writes
 * the per-tick outputs and takes a headless run to its exit status. ResolveSettings fills the
 * RunSettings that RunLimit, TickOutputs and RunHeadless then read. After a tick, RunHeadless
 * writes the tick's outputs, then renders sound, and only then asks RunLimit whether to stop, so
 * the last tick is written too. Limits and failed writes end the run by throwing ProgramEnd, and
 * errors are gathered as lines in one string.
 */
#include "app/session.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>

#include <sys/stat.h>

#include "app/net_session.h"
#include "program/program.h"
#include "state/timing.h"
#include "host/trace.h"
#include "host/headless_host.h"
#include "host/speaker_synth.h"
#include "host/wav.h"
#include "host/xdg_dirs.h"

#include <algorithm>
#include <array>

namespace zv {

namespace {

// What a path names, for telling whether two names are one file: an
// existing file by its device and inode, one not there yet by its folder's
// and its own name. Nothing for a device or a pipe, which may be named twice.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // a file not there yet
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link and its target get the same identity.
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, {}};
  }
  const std::filesystem::path p(path);
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;  // the output's own open says why
  // The name keeps a new file apart from its folder, whose own identity has the same inode but an
  // empty name. out/a.log and ./out/a.log both give the inode of out and the name a.log, so they
  // compare equal.
  return FileIdentity{st.st_dev, st.st_ino, p.filename().string()};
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

// The newline goes between lines, not after the last. An empty line is ignored, so a caller can
// pass on a message that may be empty, as RunHeadless does with Unended.
void AddLine(std::string& lines, const std::string& line) {
  if (line.empty()) return;
  if (!lines.empty()) lines += '\n';
  lines += line;
}

bool CheckRunFiles(const Options& options, std::string& error) {
  struct Named {
    std::string what;  // as the message names it
    std::string path;
    bool output;
  };
  // Inputs go in before outputs, because the search below compares an output only with the entries
  // ahead of it. That covers both inputs and the earlier outputs.
  std::vector<Named> files;
  if (!options.input.empty()) files.push_back({"--input " + options.input, options.input, false});
  if (!options.settingsFile.empty())
    files.push_back({"the settings file " + options.settingsFile, options.settingsFile, false});
  auto output = [&](const std::string& what, const std::string& path) {
    if (!path.empty()) files.push_back({what + path, path, true});
  };
  output("--record ", options.record);
  output("--trace ", options.trace);
  output("--speaker-log ", options.speakerLog);
  output("--wav ", options.wav);
  // The same picture twice to one file is harmless: one --dump of a tick per file counts.
  std::vector<std::pair<uint64_t, std::string>> dumps;
  for (const auto& dump : options.dumps)
    if (std::find(dumps.begin(), dumps.end(), dump) == dumps.end()) dumps.push_back(dump);
  // One path at two ticks stays as two entries and is refused below: 5=a.pbm and 6=a.pbm would
  // need one file to hold both pictures.
  for (const auto& [tick, path] : dumps) output("--dump " + std::to_string(tick) + "=", path);

  std::vector<std::optional<FileIdentity>> ids;
  for (const Named& f : files) ids.push_back(IdentityOf(f.path));
  for (size_t i = 0; i < files.size(); ++i) {
    // Two inputs may be the same file, since reading harms neither. An output without an identity,
    // such as /dev/null, is not compared either.
    if (!files[i].output || !ids[i]) continue;
    for (size_t j = 0; j < i; ++j) {
      if (!ids[j] || !(*ids[i] == *ids[j])) continue;
      error = "zorvanek: " + files[i].what + ": the same file as " + files[j].what +
              (files[j].output ? " (one file cannot hold both)" : " (writing it would destroy it)");
      return false;
    }
  }
  return true;
}

std::string RecordsFolder(const char* xdgDataHome, const char* home) {
  const std::string base = XdgBaseDir(xdgDataHome, home, ".local/share");
  return base.empty() ? "" : base + "/zorvanek/records";
}

std::string NewRecordPath(const std::string& folder, std::string& error) {
  if (folder.empty()) {
    error = "zorvanek: records = on: no folder for the records (neither XDG_DATA_HOME nor HOME is set)";
    return "";
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "zorvanek: " + folder + ": cannot create: " + ec.message();
    return "";
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  // The plain name is tried first, then -2 up to -999, before giving up.
  for (int n = 1; n < 1000; ++n) {
    const std::string path =
        folder + "/zorvanek-" + stamp + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".log";
    // symlink_status does not follow links, so a link whose target is gone still counts as taken.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path))) return path;
  }
  error = "zorvanek: " + folder + ": cannot create: too many records of this second";
  return "";
}

bool ResolveSettings(const Options& options, RunSettings& settings, std::string& error) {
  // A headless run at this keyboard alone reads its log's events as they come.
  settings.streamed = options.headless && !options.input.empty() && !WantsNet(options);
  if (!options.input.empty() && !(settings.streamed ? ScanInputLog(options.input, settings.log, settings.lastKey, error)
                                                    : ReadInputLog(options.input, settings.log, error))) {
    error = "zorvanek: " + error;
    return false;
  }
  // A log read whole gives its last stamp from the events themselves; for a streamed one,
  // ScanInputLog was handed `lastKey` to fill.
  if (!settings.log.events.empty()) settings.lastKey = settings.log.events.back().stamp;
  const InputLog& log = settings.log;
  auto warnIfOverridden = [&](const char* name, const auto& given, const auto& logged) {
    // Silent unless both sides give a value and the values differ, so repeating the log's own
    // setting on the command line brings no warning.
    if (given && logged && *given != *logged)
      settings.warnings.push_back("zorvanek: warning: --" + std::string(name) + " " + std::to_string(*given) +
                                  " overrides the input log's " + name + " " + std::to_string(*logged));
  };
  warnIfOverridden("time-of-day", options.timeOfDay, log.timeOfDay);
  warnIfOverridden("passes-per-tick", options.passesPerTick, log.passesPerTick);
  // Assigns only the RunStart base, so the log, `lastKey` and the warnings already gathered stay.
  // The clock is read only for a window run; a headless one falls back to 0 and so starts the same
  // at any hour.
  static_cast<RunStart&>(settings) =
      ChooseStart(options.timeOfDay, options.passesPerTick, log, options.headless ? 0 : TimeOfDayNow());
  return true;
}

uint32_t TimeOfDayNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The argument is seconds since local midnight: 13:15:00 gives 46800 + 900 = 47700.
  return TimeOfDayAt(static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec);
}

bool TickOutputs::Open(const Options& options, const RunSettings& settings, std::string& error) {
  // The multimap sorts the pictures by tick and allows several for one tick. AfterTick and Close
  // both look them up by tick.
  dumps_ = {options.dumps.begin(), options.dumps.end()};
  if (!options.record.empty()) {
    if (!record_.Open(options.record, LogOfRun(settings), error)) {
      error = "zorvanek: " + error;
      return false;
    }
  }
  if (!options.trace.empty() && !trace_.Open(options.trace, true, error)) {
    error = "zorvanek: " + error;
    return false;
  }
  return true;
}

bool TickOutputs::AppendRecord(const Machine& machine, std::string& error) {
  // After a sync test that stopped inside a re-run the record may be shorter.
  if (!record_.IsOpen() || recordWritten_ >= machine.recorded.size()) return true;
  // Only the tail not yet in the file is written: with 10 key bytes recorded and 7 written, the
  // last 3 go out and the mark moves to 10.
  const std::span<const KeyEvent> fresh = std::span(machine.recorded).subspan(recordWritten_);
  // Moved before the write, so that after a failure Close does not offer the same bytes again.
  recordWritten_ = machine.recorded.size();
  if (record_.Append(fresh, error)) return true;
  error = "zorvanek: " + error;
  return false;
}

bool TickOutputs::AfterTick(const Game& game, uint64_t tick, std::string& error) {
  std::string why;
  // The record, the trace and the pictures are written in this order, and the first failure skips
  // the rest of the tick's outputs. `why` holds this call's message apart, so that lines already
  // in `error` are kept.
  bool ok = AppendRecord(game.machine, why);
  if (ok && trace_.IsOpen() && !trace_.Add(TraceLine(game, tick) + '\n', why)) {
    why = "zorvanek: " + why;
    ok = false;
  }
  for (auto [it, end] = dumps_.equal_range(tick); ok && it != end; ++it) {
    if (!WriteWholeFile(it->second, PictureAsPbm(game.machine.video), why)) {
      why = "zorvanek: " + why;
      ok = false;
    }
  }
  if (ok) return true;
  // Remembered for Close, which then returns false and does not also complain about pictures the
  // run had no chance to reach.
  failed_ = true;
  AddLine(error, why);
  return false;
}

bool TickOutputs::Close(const Machine& machine, std::string& error) {
  bool ok = true;
  std::string why;
  if (record_.IsOpen()) {
    // The run ended where the machine's time stands (never before a key byte it delivered).
    const Cycle end = std::max(machine.Now(), machine.recorded.empty() ? 0 : machine.recorded.back().stamp);
    if (!AppendRecord(machine, why) || !record_.End(end, why) || !record_.Close(why)) {
      // AppendRecord puts the prefix on its own message, while one from End or Close of the record
      // may lack it, so it is added only where missing.
      if (why.rfind("zorvanek: ", 0) != 0) why = "zorvanek: " + why;
      AddLine(error, why);
      ok = false;
    }
  }
  why.clear();
  if (trace_.IsOpen() && !trace_.Close(why)) {
    AddLine(error, "zorvanek: " + why);
    ok = false;
  }
  // Finds the first picture due after the last delivered tick: with dumps at 10 and 50 and a run
  // of 30 ticks, the one at 50. Only that first one is named.
  if (const auto unreached = dumps_.upper_bound(machine.TicksDelivered());
      ok && !failed_ && unreached != dumps_.end()) {
    AddLine(error, "zorvanek: warning: --dump " + std::to_string(unreached->first) + "=" + unreached->second +
                       ": the run ended after tick " + std::to_string(machine.TicksDelivered()) + ", nothing written");
    ok = false;
  }
  return ok && !failed_;
}

RunLimit::RunLimit(const Options& options, const InputLog& log, bool headless, std::optional<Cycle> lastKey)
    : ticks_(options.ticks) {
  // Events held in memory take precedence over the `lastKey` passed in. With neither, the last key
  // counts as stamp 0 and the grace time runs from tick 0.
  if (!log.events.empty()) lastKey = log.events.back().stamp;
  const uint64_t lastKeyTick = lastKey.value_or(0) / kTickCycles;
  // A log with an end stamp needs no grace time. `endTick_` serves LastTick alone; AfterTick does
  // not test it, as the host stops the run there through `stopAt`.
  if (log.end)
    endTick_ = *log.end / kTickCycles;
  else if (headless && !options.ticks)
    graceEnd_ = lastKeyTick + kHeadlessGraceTicks;
}

void RunLimit::AfterTick(uint64_t tick) {
  if (ticks_ && tick >= *ticks_) throw ProgramEnd{0};
  // Strictly greater, so with `graceEnd_` at 500 the run stops after tick 501. `graceEnd_` is set
  // only without --ticks, so the two tests do not compete.
  if (graceEnd_ && tick > *graceEnd_) {
    unended_ = true;
    throw ProgramEnd{1};
  }
}

std::optional<uint64_t> RunLimit::LastTick() const {
  std::optional<uint64_t> last = ticks_;
  // One is added to `graceEnd_` to match AfterTick, which throws only once the tick is past it.
  // The smallest of the limits that are set wins, and with none set the result is empty.
  for (const auto& other : {graceEnd_.has_value() ? std::optional<uint64_t>(*graceEnd_ + 1) : std::nullopt, endTick_})
    if (other && (!last || *other < *last)) last = other;
  return last;
}

std::string RunLimit::Unended(const Machine& machine) const {
  if (!unended_) return {};
  return "zorvanek: the input log ended without ending the program; stopped after tick " +
         std::to_string(machine.TicksDelivered());
}

namespace {

// The speaker's sound rendered as the run goes and written to --wav: the
// samples up to a little before the machine's time, where no event still to
// come can reach, so that the file is the one a whole render would give.
class WavOutput {
 public:
  bool Open(const std::string& path, std::string& error) {
    const WavResult opened = file_.Open(path, SpeakerSynth::kDefaultRate);
    if (!opened.ok) error = "zorvanek: " + opened.error;
    return opened.ok;
  }
  void Push(const SpeakerEvent& event) { synth_.Push(event); }
  bool RenderUntil(Cycle now, bool last) {
    uint64_t target = SpeakerSynth::SamplesBefore(now, SpeakerSynth::kDefaultRate);
    // The margin is held back while events can still come, and dropped for the last render. Early
    // in a run the target is below the margin, and the unsigned subtraction would wrap to a huge
    // count without this test.
    if (!last) target = target > kSafety ? target - kSafety : 0;
    // The target counts samples from the start of the run, so repeated calls add only what is new.
    // With 3000 rendered and a target of 10000, the loop writes 4096 samples and then 2904.
    while (synth_.SamplesRendered() < target) {
      const size_t count = static_cast<size_t>(std::min<uint64_t>(target - synth_.SamplesRendered(), chunk_.size()));
      synth_.Render(chunk_.data(), count);
      if (!file_.Write(std::span(chunk_.data(), count))) return false;
    }
    return true;
  }
  bool Close(std::string& error) {
    const WavResult closed = file_.Close();
    if (!closed.ok) AddLine(error, "zorvanek: " + closed.error);
    return closed.ok;
  }

 private:
  static constexpr uint64_t kSafety = 4 * SpeakerSynth::kStepWidth;
  SpeakerSynth synth_;
  WavWriter file_;
  std::array<int16_t, 4096> chunk_{};
};

// The CSV lines of --speaker-log.
std::string SpeakerLine(const SpeakerEvent& e) {
  return std::to_string(e.stamp) + ',' + SpeakerOpName(e.op) + ',' + std::to_string(e.value) + '\n';
}

}  // namespace

int RunHeadless(const Options& options, const RunSettings& settings, std::string& error) {
  RunLimit limit(options, settings.log, true, settings.lastKey);
  // Worked out from the limits before any output is opened, so a refused run creates no files. The
  // stamp of the tick after the last bounds the run's length from above.
  if (const auto last = limit.LastTick();
      !options.wav.empty() && last &&
      SpeakerSynth::SamplesBefore(TickStamp(*last + 1), SpeakerSynth::kDefaultRate) > kMaxWavSamples) {
    error = "zorvanek: --wav " + options.wav + ": a run of " + std::to_string(*last) +
            " ticks is longer than a WAV file holds (about 12 hours at 48 kHz)";
    return 2;
  }
  TickOutputs outputs;
  if (!outputs.Open(options, settings, error)) return 2;
  LineFile speakerLog;
  if (!options.speakerLog.empty() && !speakerLog.Open(options.speakerLog, true, error)) {
    error = "zorvanek: " + error;
    return 2;
  }
  // Filled only with --wav; the tests of `wav` below rely on its being empty otherwise.
  std::optional<WavOutput> wav;
  if (!options.wav.empty() && !wav.emplace().Open(options.wav, error)) return 2;

  InputLogStream stream;
  if (settings.streamed && !stream.Open(options.input, error)) {
    error = "zorvanek: " + error;
    return 2;
  }
  // The streaming host calls back into `stream` for its events, so `stream` is declared first and
  // outlives it.
  HeadlessHost host =
      settings.streamed ? HeadlessHost([&] { return stream.Next(); }) : HeadlessHost(settings.log.events);
  host.stopAt = settings.log.end;
  // A failed write ends the run at the next tick, not inside a handler.
  bool outputFailed = false;
  // Kept apart from `error` because the speaker callback fills it in the middle of a tick; it is
  // added to the message after the run.
  std::string speakerError;
  if (speakerLog.IsOpen() || wav) {
    host.onSpeaker = [&](const SpeakerEvent& e) {
      if (wav) wav->Push(e);
      if (speakerLog.IsOpen() && !speakerLog.Add(SpeakerLine(e), speakerError)) outputFailed = true;
    };
  }
  GameRun run(
      host, settings,
      [&](const Game& game, uint64_t tick) {
        // AfterTick has already put its own line into `error`, so ending the run is all that is
        // left to do.
        if (!outputs.AfterTick(game, tick, error)) throw ProgramEnd{1};
        if (wav && !wav->RenderUntil(game.machine.Now(), false)) outputFailed = true;
        if (outputFailed) throw ProgramEnd{1};
        limit.AfterTick(tick);
      },
      options.syncTest);
  const Machine& machine = run.machine();
  // Set before Run because the record is written from `machine.recorded`. It stays off without
  // --record, where nothing would read that list.
  run.machine().recordKeys = outputs.Recording();

  // From here on a failure no longer returns early: the outputs are still closed, and their
  // problems are added to the message. A failed output replaces the program's own status with 1.
  int status = run.Run();
  if (!stream.Error().empty()) {
    AddLine(error, "zorvanek: " + stream.Error() + " (the file changed during the run)");
    status = 2;
  }
  if (run.syncTest() && !run.syncTest()->Mismatch().empty()) AddLine(error, "zorvanek: " + run.syncTest()->Mismatch());
  if (wav) {
    // The run is over and no event can follow, so the samples held back so far are rendered up to
    // the machine's final time.
    wav->RenderUntil(machine.Now(), true);
    if (!wav->Close(error)) status = 1;
  }
  if (!speakerError.empty()) AddLine(error, "zorvanek: " + speakerError);
  if (speakerLog.IsOpen() && !speakerLog.Close(speakerError)) AddLine(error, "zorvanek: " + speakerError);
  // Covers both a line that failed during the run and a failure on closing.
  if (!speakerError.empty()) status = 1;
  if (!outputs.Close(machine, error)) status = 1;
  AddLine(error, limit.Unended(machine));
  return status;
}

}  // namespace zv
