// The live view: the page at / and what it asks the server for. While the page runs a
// camera, each request for a frame starts the next exposure when the camera is idle and
// waits for it, so frames come as fast as the exposure and the link allow. An imaging
// program using the camera meanwhile sees it busy while the live view runs it.
//
//   GET /                      the page, self-contained
//   GET /live/cameras          the cameras, as JSON
//   GET /live/N/status         state, controls and their ranges, temperatures, the focus figure
//   PUT /live/N/settings       Run, Exposure, Gain, Offset, StartX/StartY/NumX/NumY, FullFrame,
//                              CoolerOn, SetPoint (form fields, any of them)
//   GET /live/N/frame?after=S&width=W&height=H
//                              the first frame after sequence S fitted to W x H: a 4-byte
//                              length, that much JSON, then 16-bit pixels; 204 when none came
//   GET /live/N/frame.fits     the last frame as a FITS file
#pragma once

#include <map>
#include <mutex>

#include <httplib.h>

#include "DeviceDirectory.h"
#include "FocusMeasure.h"

namespace vrs::alpaca {

class LiveView {
  public:
    explicit LiveView(DeviceDirectory& devices) : devices_(devices) {}
    void install(httplib::Server& http);

  private:
    struct Live {
        bool running = false;
        double exposure = 0.5;  // seconds
        uint64_t measured = 0;  // the frame the figure is of
        FocusFigure focus;
    };

    void cameras(httplib::Response& res);
    void status(CameraDevice& camera, httplib::Response& res);
    void settings(CameraDevice& camera, const httplib::Request& req, httplib::Response& res);
    void frame(CameraDevice& camera, const httplib::Request& req, httplib::Response& res);
    void fits(CameraDevice& camera, httplib::Response& res);
    FocusFigure focusOf(CameraDevice& camera, const FramePtr& frame);

    DeviceDirectory& devices_;
    std::mutex mutex_;
    std::map<int, Live> live_;  // by device number
};

}  // namespace vrs::alpaca
