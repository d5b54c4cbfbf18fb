/*
 * Turns one frame into a reply in pieces that next() appends to the caller's string. The first
 * call gives the header, each later one up to 64 columns, and the last the JSON trailer, if there
 * is one. transposeColumns() reorders each group of columns from the frame's rows into a reused
 * buffer, from which next() writes bytes or digits. The size methods predict the total length, so
 * they must change together with what header(), trailer() and next() write.
 */
#include "ImageEncoder.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vrs::alpaca {

namespace {
// Columns per piece: about a megabyte of pixels on the largest sensors.
constexpr int kColumnsPerPiece = 64;
// Rows of one transposed tile, so that reads and writes both stay in cache.
constexpr int kTileRows = 64;

void put32(std::string& out, int32_t v) {
    // Shifting an unsigned value gives the little-endian bytes on any machine: 44 becomes 2C 00 00
    // 00.
    const uint32_t u = static_cast<uint32_t>(v);
    const char b[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
    out.append(b, 4);
}
}  // namespace

ImageEncoder::ImageEncoder(FramePtr frame, Encoding encoding, uint32_t clientTransaction,
                           uint32_t serverTransaction)
    : frame_(std::move(frame)), encoding_(encoding), client_(clientTransaction), server_(serverTransaction) {}

size_t ImageEncoder::imageBytesSize() const {
    return kImageBytesHeader + frame_->image.byteCount();
}

std::string ImageEncoder::trailer() const {
    // A client transaction of 0 leaves its field out. The leading bracket closes the Value array
    // that header() opened.
    return (client_ ? "],\"ClientTransactionID\":" + std::to_string(client_) + "," : std::string("],")) +
           "\"ServerTransactionID\":" + std::to_string(server_) + ",\"ErrorNumber\":0,\"ErrorMessage\":\"\"}";
}

size_t ImageEncoder::jsonSize() const {
    // header() writes the form chosen at construction, so this length holds only for an encoder
    // made with Encoding::Json.
    std::string head;
    header(head);
    const auto& img = frame_->image;
    size_t digits = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint32_t v = frame_->at(x, y);
            digits += v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5;
        }
    // Per column its brackets and the commas between its values; commas between columns.
    const size_t w = size_t(img.width), h = size_t(img.height);
    // For 3 columns of 2 values: 3 * (2 + 1) for brackets and inner commas, plus 2 between
    // columns, makes 11 characters besides the digits.
    return head.size() + digits + w * (2 + h - 1) + (w - 1) + trailer().size();
}

void ImageEncoder::header(std::string& out) const {
    const auto& img = frame_->image;
    // Eleven fields of 4 bytes make the 44 of kImageBytesHeader; the constant has to follow any
    // change here.
    if (encoding_ == Encoding::ImageBytes) {
        put32(out, 1);  // metadata version
        put32(out, 0);  // error number
        put32(out, int32_t(client_));
        put32(out, int32_t(server_));
        put32(out, int32_t(kImageBytesHeader));  // where the pixels start
        put32(out, Int32);                       // what the client is to make of them
        put32(out, img.format == VRS_RAW16 ? UInt16 : Byte);
        put32(out, 2);  // rank: the raw mosaic or monochrome
        put32(out, img.width);
        put32(out, img.height);
        // The third dimension, which an array of rank 2 does not have.
        put32(out, 0);
    } else {
        out += "{\"Type\":2,\"Rank\":2,\"Value\":[";
    }
}

void ImageEncoder::transposeColumns(int x0, int n) {
    const auto& img = frame_->image;
    const int h = img.height, w = img.width;
    // The old contents need no clearing, as every element is written below. Column i starts at i *
    // h: with 1000 rows, row 5 of column 2 lands at 2005.
    columns_.resize(size_t(n) * size_t(h));
    const bool wide = img.format == VRS_RAW16;
    for (int y0 = 0; y0 < h; y0 += kTileRows) {
        const int y1 = std::min(h, y0 + kTileRows);
        for (int y = y0; y < y1; ++y) {
            const size_t row = size_t(y) * size_t(w) + size_t(x0);
            if (wide) {
                const uint8_t* src = img.data.data() + 2 * row;
                for (int i = 0; i < n; ++i) {
                    uint16_t v;
                    // memcpy because the pixels are stored as bytes, which need not be aligned for
                    // a 16-bit read.
                    std::memcpy(&v, src + 2 * i, 2);
                    columns_[size_t(i) * size_t(h) + size_t(y)] = v;
                }
            } else {
                const uint8_t* src = img.data.data() + row;
                for (int i = 0; i < n; ++i) columns_[size_t(i) * size_t(h) + size_t(y)] = src[i];
            }
        }
    }
}

bool ImageEncoder::next(std::string& out) {
    if (finished_) return false;
    if (!started_) {
        started_ = true;
        header(out);
        return true;
    }
    const auto& img = frame_->image;
    if (nextColumn_ >= img.width) {
        if (encoding_ == Encoding::Json) out += trailer();
        finished_ = true;
        // ImageBytes has no trailer, so a caller that empties the string between calls gets false
        // here at once; after a JSON trailer the false comes with the next call.
        return !out.empty();
    }
    // The last group takes what is left: 130 columns go out as 64, 64 and 2.
    const int n = std::min(kColumnsPerPiece, img.width - nextColumn_);
    transposeColumns(nextColumn_, n);
    const size_t h = size_t(img.height);
    if (encoding_ == Encoding::ImageBytes) {
        if (img.format == VRS_RAW16) {
            const size_t at = out.size();
            out.resize(at + columns_.size() * 2);
            // Little-endian on the wire, as on the machines this runs on.
            std::memcpy(out.data() + at, columns_.data(), columns_.size() * 2);
        } else {
            for (const uint16_t v : columns_) out.push_back(char(v));
        }
    } else {
        const size_t at = out.size();
        // Room for the worst case: five digits and a comma for each value, and two brackets and a
        // comma for each column. The resize after the loop cuts off what was not used.
        out.resize(at + columns_.size() * 6 + size_t(n) * 3);
        char* p = out.data() + at;
        for (int i = 0; i < n; ++i) {
            if (nextColumn_ + i > 0) *p++ = ',';
            *p++ = '[';
            const uint16_t* col = columns_.data() + size_t(i) * h;
            for (size_t y = 0; y < h; ++y) {
                if (y) *p++ = ',';
                p = std::to_chars(p, p + 5, col[y]).ptr;
            }
            *p++ = ']';
        }
        out.resize(size_t(p - out.data()));
    }
    nextColumn_ += n;
    return true;
}

}  // namespace vrs::alpaca
