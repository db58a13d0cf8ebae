/*
 * Takes either executable from its command line to an exit status; the WindowHost passed in
 * decides what becomes of a window run. Parsing comes first, then help and version, then the
 * hand-off to another program if one is set. Only after that is the settings file created, a
 * record path picked and the settings resolved, so a run that is handed on has not done these
 * steps twice. Errors found here before the run starts give status 2.
 */
#include "app/entry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/net_session.h"
#include "app/router_port.h"
#include "attract/attract.h"

namespace zv {

namespace {

int Fail(const std::string& line, int status) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return status;
}

}  // namespace

int ZorvanekMain(int argc, const char* const* argv, const WindowHost& window) {
  const SettingsPlace place{DefaultSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")), window.keyPlace};
  const ParsedOptions parsed = ParseOptions(argc, argv, place);
  if (!parsed.ok) {
    // A wrong settings file is the window's to say: in its message box too.
    const bool windowRun = parsed.settingsFileError && !parsed.options.headless;
    // On failure ParseOptions hands back the options only when the settings file was at fault, so
    // headless is looked at only in that case.
    if (windowRun && window.handOff) return window.handOff();
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    if (!parsed.settingsFileError) std::fprintf(stderr, "%s\n", std::string(UsageLine()).c_str());
    if (windowRun && window.showError) window.showError(parsed.error);
    return 2;
  }
  Options options = parsed.options;
  for (const std::string& warning : parsed.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("zorvanek %s (this program), %s (the game, as its title page says)\n", ZV_VERSION, kGameVersion);
    return 0;
  }
  if (!options.headless && window.handOff) return window.handOff();
  RunSettings run;
  std::string error;
  // Before the window opens: a window run says so in its message box too.
  auto failRun = [&](const std::string& line, int status) {
    Fail(line, status);
    if (!options.headless && window.showError) window.showError(line);
    return status;
  };
  // A failure here does not stop the run: the cleared path keeps the window's state from being
  // saved there at the end, and the cleared error cannot pass for a later one.
  if (options.createSettingsFile && !CreateSettingsFile(options.settingsFile, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    options.settingsFile.clear();
    error.clear();
  }
  // Every window game kept, with the `records` setting.
  if (options.records && !options.headless && options.record.empty()) {
    options.record = NewRecordPath(RecordsFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")), error);
    if (options.record.empty()) return failRun(error, 2);
  }
  if (!CheckRunFiles(options, error)) return failRun(error, 2);
  if (!ResolveSettings(options, run, error)) return failRun(error, 2);
  // Done before the waiting text and the link read the code, so both name the same one.
  ChooseJoinCode(options);
  for (const std::string& warning : run.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
  if (options.headless) {
    // A named object, so that it lives until the run below has returned.
    const RouterPort routerPort(
        options,
        [](const std::string& line, const std::string&) { std::fprintf(stderr, "zorvanek: %s\n", line.c_str()); },
        true);
    const int status = WantsNet(options) ? RunNetHeadless(options, run, error) : RunHeadless(options, run, error);
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    return status;
  }
  return window.run(options, run);
}

}  // namespace zv
