// The window's clock is the hosts' virtual clock (host/virtual_clock.h).
#pragma once

#include "host/virtual_clock.h"

namespace zv::live {

using zv::CyclesToNanos;
using zv::LatenessRecord;
using zv::Nanos;
using zv::NanosToCycles;
using zv::SteadyClock;
using zv::VirtualClock;
using zv::WallTime;

}  // namespace zv::live
