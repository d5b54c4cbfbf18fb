// A subframe given by origin and size rather than by corners.
#pragma once

#include "X2Types.h"

#define SubframeInterface_Name "x2.host.SubframeInterface/1.0"

class SubframeInterface {
  public:
    virtual ~SubframeInterface() = default;
    virtual int CCSetBinnedSubFrame3(int camera, CCD ccd, int x, int y, int width, int height) = 0;
};
