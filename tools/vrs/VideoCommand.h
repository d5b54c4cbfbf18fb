// `vrs video`: a continuous capture for a given time, then its frame rate, dropped
// frames and throughput; with --out the frames are recorded as SER video.
#pragma once

#include "Status.h"
#include "VideoOptions.h"

namespace vrs::cli {

class VideoCommand {
  public:
    static Status run(const VideoOptions& options);
};

}  // namespace vrs::cli
