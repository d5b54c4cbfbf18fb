// Numbers as users type them and as they read them: parsing that refuses "nan",
// "inf" and trailing junk, and printing without exponents, with thousands
// separators ("0.000032", "3,600", "2,000,000,000").
#pragma once

#include <optional>
#include <string>

namespace vrs::cli {

class NumberText {
  public:
    // A finite decimal number; nullopt with `error` saying what the text is instead.
    static std::optional<double> parseFinite(const std::string& text, std::string& error);
    // A whole decimal number, optionally signed.
    static std::optional<long long> parseWhole(const std::string& text, std::string& error);

    static std::string format(double value);
    // "1 to 4", "0.000032 to 3,600"
    static std::string range(double low, double high);
};

}  // namespace vrs::cli
