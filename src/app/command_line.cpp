// The command line, read by CLI11 from the option table: each value checked
// by its rule as CLI11's validator and stored by CLI11's callback; then the
// settings file, for the settings the command line left out, and the checks
// between options.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>

#include "app/option_table.h"
#include "app/options.h"
#include "app/settings_file.h"
#include "util/text.h"

namespace zv {
namespace {

std::string Flag(const OptionDef& d) { return "--" + std::string(d.name); }

// What the rule says of a value, or that the value is one of the options:
// CLI11 takes the word after an option as its value whatever it is
// ("--input --headless").
std::string Refusal(const OptionDef& d, std::string_view v) {
  if (v.starts_with("--") && FindOption(v.substr(2, v.find('=') - 2)) != nullptr)
    return "expected " + std::string(d.value) + ", got the option " + Quote(v);
  return d.rule.check(v);
}

// The option in CLI11, storing in `options`.
CLI::Option* Bind(CLI::App& app, const OptionDef& d, Options& options) {
  std::string names = Flag(d);
  if (!d.shortName.empty()) names = std::string(d.shortName) + "," + names;
  if (d.value.empty()) {
    return app
        .add_flag_function(names,
                           [&d, &options](int64_t count) {
                             if (count > 1) throw CLI::ValidationError(Flag(d), "given more than once");
                             d.rule.store(options, "true");
                           })
        ->disable_flag_override();
  }
  CLI::Option* option = app.add_option(names, [&d, &options](const CLI::results_t& values) {
    if (values.size() > 1 && !d.repeatable) throw CLI::ValidationError(Flag(d), "given more than once");
    for (const std::string& v : values) d.rule.store(options, v);
    return true;
  });
  option->type_name(std::string(d.value))
      ->take_all()
      ->allow_extra_args(false)
      ->check(CLI::Validator([&d](std::string& v) { return Refusal(d, v); }, ""));
  if (d.value.front() == '[') option->expected(0, 1);  // a value that may be left out: "--host" alone
  return option;
}

std::string Usage() {
  std::string out = "usage: zorvanek";
  for (const OptionDef& d : OptionTable()) {
    out += " [";
    if (!d.shortName.empty()) out += std::string(d.shortName) + "|";
    out += Flag(d);
    if (!d.value.empty()) out += " " + std::string(d.value);
    out += d.repeatable ? "]..." : "]";
  }
  return out;
}

class CommandLine {
 public:
  explicit CommandLine(const SettingsPlace& place) : place_(place) {
    app_.set_help_flag();
    app_.allow_extras(true);  // named by Parse, in words of its own
    for (const OptionDef& d : OptionTable()) bound_.push_back(Bind(app_, d, options_));
  }

  ParsedOptions Parse(int argc, const char* const* argv) {
    ParsedOptions result;
    if (ParseArguments(argc, argv) && ReadSettings() && Check()) {
      result.ok = true;
      if (options_.headless)
        for (size_t i = 0; i < bound_.size(); ++i)
          if (OptionTable()[i].windowOnly && Given(i))
            result.warnings.push_back("zorvanek: warning: " + Flag(OptionTable()[i]) +
                                      " is for the window; --headless leaves it unused");
      result.options = std::move(options_);
    } else {
      result.error = "zorvanek: " + error_;
      result.settingsFileError = settingsFileError_;
      if (settingsFileError_) result.options = std::move(options_);  // the command line's, read whole
    }
    return result;
  }

 private:
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  bool Given(size_t i) const { return bound_[i]->count() != 0; }
  bool Given(std::string_view name) const { return app_.get_option("--" + std::string(name))->count() != 0; }

  // Whether the command line gave the setting a value, itself or through
  // another option.
  bool GivenOnCommandLine(std::string_view setting) const {
    for (size_t i = 0; i < bound_.size(); ++i)
      if (Given(i) && (OptionTable()[i].name == setting || OptionTable()[i].sets == setting)) return true;
    return false;
  }

  bool ParseArguments(int argc, const char* const* argv) {
    std::vector<std::string> args;  // last first, as CLI11 takes them
    for (int i = argc - 1; i >= 1; --i) args.emplace_back(argv[i] ? argv[i] : "");
    try {
      app_.parse(args);
    } catch (const CLI::ParseError& e) {
      return Fail(e.what());
    }
    if (const auto extras = app_.remaining(); !extras.empty()) {
      const std::string& arg = extras.front();
      if (arg.size() > 1 && arg[0] == '-') return Fail("unknown option " + Quote(arg.substr(0, arg.find('='))));
      return Fail("unexpected argument " + Quote(arg) + " (every argument is an option)");
    }
    // Which part this machine takes online: only one.
    const char* part = nullptr;
    for (const char* name : {"host", "join", "watch"})
      if (Given(name)) {
        if (part != nullptr) return Fail("--" + std::string(name) + ": only one of --host, --join and --watch");
        part = name;
      }
    return true;
  }

  // The settings file: --config's, or a window run's own; none with
  // --no-config. A window run whose own file is not there yet creates it.
  bool ReadSettings() {
    std::string path;
    if (Given("config")) {
      path = app_.get_option("--config")->as<std::string>();
    } else if (!Given("no-config") && !options_.headless && !place_.defaultPath.empty()) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(place_.defaultPath, ec))
        path = place_.defaultPath;
      else
        options_.createSettingsFile = true;
    }
    options_.settingsFile = options_.createSettingsFile ? place_.defaultPath : path;
    if (path.empty()) return true;
    Settings settings;
    std::string error;
    if (!ReadSettingsFile(path, place_, settings, error)) {
      settingsFileError_ = true;
      return Fail(error);
    }
    for (const auto& [name, value] : settings.values)
      if (!GivenOnCommandLine(name)) FindOption(name)->rule.store(options_, value);
    options_.keyPlaces = settings.keyPlaces;
    return true;
  }

  bool CheckNet() {
    const Options& o = options_;
    const NetOptions& net = o.net;
    if (net.part == NetPart::None) {
      if (net.side) return Fail("--side needs --host or --join");
      if (net.delayTicks) return Fail("--net-delay needs --host or --join");
      if (net.rollbackTicks) return Fail("--rollback needs --host or --join");
      if (!net.code.empty()) return Fail("--code needs --host, --join or --watch");
      if (net.open) return Fail("--open needs --host");
      return true;
    }
    if (net.open && net.part != NetPart::Host) return Fail("--open needs --host");
    if (net.open && !net.code.empty()) return Fail("--open: a host with --code takes only those who give it");
    if (net.part == NetPart::Watch) {
      if (net.side) return Fail("--side: a watcher plays no side");
      if (net.delayTicks) return Fail("--net-delay: a watcher sends no keys");
      if (net.rollbackTicks) return Fail("--rollback: a watcher plays no match of its own");
      if (!o.input.empty()) return Fail("--input: a watcher sends no keys");
    }
    if (net.part != NetPart::Host && (o.timeOfDay || o.passesPerTick))
      return Fail(std::string(o.timeOfDay ? "--time-of-day" : "--passes-per-tick") +
                  ": the host's settings are the game's");
    if (!o.speakerLog.empty() || !o.wav.empty()) return Fail("--speaker-log and --wav are not for online play");
    return true;
  }

  bool Check() {
    const Options& o = options_;
    if (o.help || o.version) return true;
    if (!CheckNet()) return false;
    if (!o.wav.empty() && !o.headless) return Fail("--wav needs --headless");
    if (o.syncTest != 0 && !o.headless) return Fail("--sync-test needs --headless");
    if (o.syncTest != 0 && o.net.part != NetPart::None) return Fail("--sync-test is not for online play");
    if (o.headless && !o.ticks && o.input.empty())
      return Fail("--headless needs --ticks or --input (an input log that ends the run)");
    return true;
  }

  const SettingsPlace& place_;
  Options options_;
  CLI::App app_;
  std::vector<CLI::Option*> bound_;  // by the option table's order
  std::string error_;
  bool settingsFileError_ = false;
};

}  // namespace

ParsedOptions ParseOptions(int argc, const char* const* argv, const SettingsPlace& place) {
  return CommandLine(place).Parse(argc, argv);
}

std::string_view UsageLine() {
  static const std::string usage = Usage();
  return usage;
}

std::string HelpText() {
  std::string out(UsageLine());
  out += "\n";
  for (const OptionDef& d : OptionTable()) {
    std::string left = "  " + Flag(d);
    if (!d.value.empty()) left += " " + std::string(d.value);
    if (!d.shortName.empty()) left += ", " + std::string(d.shortName);
    if (left.size() < 32)
      left.resize(32, ' ');
    else
      left += "  ";
    out += left + std::string(d.help) + "\n";
  }
  return out;
}

}  // namespace zv
