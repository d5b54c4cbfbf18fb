// A region of interest "X,Y,W,H" in output (binned) pixels.
#pragma once

#include <optional>
#include <string>

namespace vrs::cli {

struct Roi {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // nullopt with `error` set for anything but four non-negative integers with W, H >= 1.
    static std::optional<Roi> parse(const std::string& text, std::string& error);
};

}  // namespace vrs::cli
