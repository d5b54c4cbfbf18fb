// What one frame was taken with, read back from the camera as its exposure starts and
// written into that frame's FITS header: the header describes the frame, not the
// camera's state when the file is written, nor what a client asked for.
#pragma once

#include <fitsio.h>

#include <optional>
#include <string>

#include "CameraControls.h"
#include "ExactRegion.h"

namespace vrs::indi {

class FrameRecord {
  public:
    struct Setup {
        int bin = 1;
        client::Region read;    // what the camera reads
        client::Region wanted;  // what the client is handed, cut out of `read`
        bool flipH = false;
        bool flipV = false;
        bool rawFormat = true;
        bool colour = false;
        bool cooler = false;  // the camera has one
    };

    // Reads the camera's effective values for the frame about to be taken.
    void take(int cameraId, const CameraControls& controls, const Setup& setup);

    // Sets the keys, replacing any the base driver wrote from other sources.
    void write(fitsfile* f, int& status) const;

    const Setup& setup() const { return setup_; }
    std::optional<double> exposureSeconds() const { return exposureSeconds_; }
    // The layout of the pixels handed over, from their first; none without a mosaic.
    std::optional<std::string> bayerPattern() const { return bayerPattern_; }

  private:
    Setup setup_;
    std::optional<long> gain_;
    std::optional<double> electronsPerAdu_;
    std::optional<long> offset_;
    std::optional<double> exposureSeconds_;
    std::optional<double> temperature_;
    std::optional<double> setPoint_;  // only while the cooler regulates
    std::optional<std::string> bayerPattern_;
};

}  // namespace vrs::indi
