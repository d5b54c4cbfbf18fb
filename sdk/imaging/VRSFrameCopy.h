// The copy of a frame out of its ring slot into the caller's buffer.
#pragma once

#include <cstddef>

// Copies `bytes` from `src` to `dst` (the ranges must not overlap). A copy
// whose source and destination together exceed the last-level cache streams its
// stores around the cache: nothing of a frame that large is still cached when
// the caller reads it, and a streamed line is written without first being read
// from memory, a third less memory traffic than an ordinary copy (which the C
// library makes of any size it takes for cached, under some hypervisors all of
// a frame). The choice is VrsImagingStreams's (VRSImgSimd.h), from the cache
// the first image tool found.
void VrsCopyFrame(unsigned char* dst, const unsigned char* src, size_t bytes);
// The same with the choice made by the caller (tests: both ways at every size).
void VrsCopyFrame(unsigned char* dst, const unsigned char* src, size_t bytes, bool stream);
