// The physical pixel pitch of the camera.
#pragma once

#define PixelSizeInterface_Name "x2.host.PixelSizeInterface/1.0"

class PixelSizeInterface {
  public:
    virtual ~PixelSizeInterface() = default;
    virtual int PixelSize1x1InMicrons(int camera, int ccd, double& x, double& y) = 0;
};
