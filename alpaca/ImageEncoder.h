// A frame as the imagearray member sends it, written piece by piece so that a large
// frame never exists twice in memory: either ImageBytes (a 44-byte header of
// little-endian 32-bit fields, then the pixels as 8- or 16-bit integers) or JSON text.
// Both list pixels column by column: all of column 0 top to bottom, then column 1,
// as the array's first index is x.
#pragma once

#include <cstdint>
#include <string>

#include "CapturedFrame.h"

namespace vrs::alpaca {

class ImageEncoder {
  public:
    enum class Encoding { ImageBytes, Json };
    static constexpr size_t kImageBytesHeader = 44;
    // The element types of the ImageBytes header.
    enum ElementType : int32_t { Int32 = 2, Byte = 6, UInt16 = 8 };

    ImageEncoder(FramePtr frame, Encoding encoding, uint32_t clientTransaction, uint32_t serverTransaction);

    // The whole reply's length. JSON's takes a pass over the pixels, so it is worked out
    // only for a client that cannot take a reply in chunks.
    size_t imageBytesSize() const;
    size_t jsonSize() const;
    // Appends the next piece to `out`; false once everything was given.
    bool next(std::string& out);

  private:
    void header(std::string& out) const;
    std::string trailer() const;
    // Columns [x0, x0 + n) of the frame, transposed: column-major values.
    void transposeColumns(int x0, int n);

    FramePtr frame_;
    Encoding encoding_;
    uint32_t client_, server_;
    int nextColumn_ = 0;
    bool started_ = false, finished_ = false;
    std::vector<uint16_t> columns_;
};

}  // namespace vrs::alpaca
