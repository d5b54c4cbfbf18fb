// The live view: the page at / and what it asks the server for.
#pragma once

#include <httplib.h>

#include "DeviceDirectory.h"

namespace vrs::alpaca {

class LiveView {
  public:
    explicit LiveView(DeviceDirectory& devices) : devices_(devices) {}
    void install(httplib::Server& http);

  private:
    DeviceDirectory& devices_;
};

}  // namespace vrs::alpaca
