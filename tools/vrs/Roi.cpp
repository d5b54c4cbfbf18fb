/*
 * Parses a region strictly from left to right: one cursor moves through the text, parseField()
 * takes a number at a time, and any leftover character fails the whole. Limits set by the camera
 * are not checked here.
 */
#include "Roi.h"

#include <charconv>
#include <limits>

namespace vrs::cli {

namespace {

bool parseField(const char*& p, const char* end, int& value) {
    if (p == end || *p < '0' || *p > '9') return false;  // from_chars would take a sign
    const auto [next, ec] = std::from_chars(p, end, value);
    // A number too large for int ends here, and `p` stays where it was.
    if (ec != std::errc()) return false;
    p = next;
    return true;
}

}  // namespace

std::optional<Roi> Roi::parse(const std::string& text, std::string& error) {
    int v[4] = {};
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p == end || *p != ',') {
                error = "expected X,Y,W,H (four whole numbers), got '" + text + "'";
                return std::nullopt;
            }
            ++p;
        }
        if (!parseField(p, end, v[i])) {
            error = "expected X,Y,W,H (four whole numbers, none negative), got '" + text + "'";
            return std::nullopt;
        }
    }
    // Refuses a fifth field or trailing text, as in "0,0,640,480,1" or "0,0,640,480px".
    if (p != end) {
        error = "expected X,Y,W,H (four whole numbers), got '" + text + "'";
        return std::nullopt;
    }
    // Only the size has a minimum; an offset of 0 is valid.
    if (v[2] < 1 || v[3] < 1) {
        error = "width and height must be at least 1, got '" + text + "'";
        return std::nullopt;
    }
    return Roi{v[0], v[1], v[2], v[3]};
}

}  // namespace vrs::cli
