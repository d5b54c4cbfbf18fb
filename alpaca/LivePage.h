// The live view's page, built into the program from live/index.html.
#pragma once

namespace vrs::alpaca {
extern const char kLivePage[];
}
