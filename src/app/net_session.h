// A run of online play as the command line sets it up: the connection, the
// game's agreed settings, and the program on a machine fed by the network.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/options.h"
#include "app/session.h"
#include "host/net/link.h"
#include "machine/machine.h"

namespace zv {

bool WantsNet(const Options& options);
// A host that is not open and given no code makes one, to show and pass on.
void ChooseJoinCode(Options& options);
// "waiting for a player on UDP port 28713 (join code 7KQ3-M2XD-9HTB, address
// 192.168.1.5)", "joining 10.0.0.2:28713"
std::string NetWaitingText(const Options& options);

// Hosts, joins or watches as the options say; the host waits for the other
// player while `quit` says no. Null, with a one-line message, when no game
// comes of it, and no message when `quit` said yes. On success `run` takes
// the game's agreed settings. `startAlone`: a host's game starts at once,
// whoever comes joins it late. The notes for the user (refusals, comings and
// goings) go to standard error and to `announce`, if given.
std::unique_ptr<net::Link> OpenNetLink(const Options& options, RunSettings& run, const std::function<bool()>& quit,
                                       std::string& error, bool startAlone = false,
                                       std::function<void(const std::string&)> announce = {});

// What the window adds to a run online.
struct NetWindow {
  std::function<bool(Cycle& now)> wallNow;           // the window's clock
  std::function<void(Cycle by)> advanceClock;        // moves it on (NetHostOptions::advanceClock)
  std::function<void(const std::string&)> onStatus;  // who is connected, the round trip
  std::function<void(bool)> onCatchUp;               // a late comer's catching up begins or ends
  std::string stats;                                 // set at the end: the delay, the waits, the traffic (for --stats)
};

// Runs the program on `inner` through the link (the window's host, or a
// headless one), with the per-tick outputs and --record; gives the status.
int RunNetGame(Host& inner, net::Link& link, const Options& options, const RunSettings& run, NetWindow* window,
               std::string& error);

// The whole headless run online: connect, play as fast as the lockstep
// lets, write the outputs.
int RunNetHeadless(const Options& options, RunSettings& run, std::string& error);

}  // namespace zv
