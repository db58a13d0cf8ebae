// A host that passes everything on to another and adds an after-tick hook:
// how a window run writes the same per-tick outputs as a headless one.
#pragma once

#include <functional>

#include "host/forwarding_host.h"

namespace zv {

class HostTap : public ForwardingHost {
 public:
  HostTap(Host& inner, std::function<void(uint64_t)> afterTick)
      : ForwardingHost(inner), afterTick_(std::move(afterTick)) {}

  void AfterTick(uint64_t tick) override {
    inner_.AfterTick(tick);
    afterTick_(tick);
  }

 private:
  std::function<void(uint64_t)> afterTick_;
};

}  // namespace zv
