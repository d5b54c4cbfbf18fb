/*
 * Turns typed text into numbers with from_chars, which ignores the locale, and numbers back into
 * readable text. Words for nan and infinity are caught before from_chars, which would accept them.
 * parseWhole reads integers itself and calls parseFinite only to choose the wording of its error.
 */
#include "NumberText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vrs::cli {

namespace {

// Matches a prefix after an optional sign, so "-NaN" and "nan(1)" are both caught.
bool looksLikeNotANumber(std::string lower) {
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!lower.empty() && (lower[0] == '+' || lower[0] == '-')) lower.erase(0, 1);
    return lower.rfind("nan", 0) == 0;
}

// Compares the whole word, so "info" is not taken for infinity.
bool looksInfinite(std::string lower) {
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!lower.empty() && (lower[0] == '+' || lower[0] == '-')) lower.erase(0, 1);
    return lower == "inf" || lower == "infinity";
}

std::string groupThousands(const std::string& digits) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        // A comma precedes a digit when the digits left are a multiple of three: in "12345" that
        // is i = 2, giving "12,345".
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

std::optional<double> NumberText::parseFinite(const std::string& text, std::string& error) {
    if (looksLikeNotANumber(text)) {
        error = "'" + text + "' is not a number";
        return std::nullopt;
    }
    if (looksInfinite(text)) {
        error = "'" + text + "' is not a finite number";
        return std::nullopt;
    }
    // from_chars takes neither a leading '+' nor hexadecimal without being asked.
    const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    double value = 0;
    const auto [p, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // p != end catches trailing text, as in "5x". An out-of-range result passes here so that
    // "1e999" is called not finite below, rather than not a number.
    if (begin == end || p != end || (ec != std::errc() && ec != std::errc::result_out_of_range) ||
        (begin < end && *begin == '+')) {
        error = "'" + text + "' is not a number";
        return std::nullopt;
    }
    if (ec == std::errc::result_out_of_range || !std::isfinite(value)) {
        error = "'" + text + "' is not a finite number";
        return std::nullopt;
    }
    return value;
}

std::optional<long long> NumberText::parseWhole(const std::string& text, std::string& error) {
    const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    long long value = 0;
    const bool digitsOnly = begin < end && (std::isdigit(static_cast<unsigned char>(*begin)) ||
                                            (*begin == '-' && begin + 1 < end));
    const auto [p, ec] = digitsOnly ? std::from_chars(begin, end, value) : std::from_chars_result{begin, {}};
    if (digitsOnly && p == end && ec == std::errc()) return value;
    if (digitsOnly && p == end && ec == std::errc::result_out_of_range) {
        error = "'" + text + "' is too large";
        return std::nullopt;
    }
    // "3.5" and "1e3" are finite numbers, hence "not a whole number"; "abc" is "not a number".
    std::string ignored;
    if (parseFinite(text, ignored))
        error = "'" + text + "' is not a whole number";
    else if (looksLikeNotANumber(text) || looksInfinite(text))
        error = "'" + text + "' is not a whole number";
    else
        error = "'" + text + "' is not a number";
    return std::nullopt;
}

std::string NumberText::format(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value > 0 ? "infinity" : "-infinity";
    // Six significant digits, never an exponent.
    const double magnitude = std::fabs(value);
    int decimals = 0;
    if (magnitude > 0 && magnitude < 1e15) {
        // The leading digit's power of ten sets the decimals: 3600 has 3, so 2 decimals; 0.000032
        // has -5, so 10. Trailing zeros are stripped further down.
        const int leading = int(std::floor(std::log10(magnitude)));
        decimals = std::max(0, 5 - leading);
    }
    decimals = std::min(decimals, 12);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, magnitude);
    std::string s = text;
    const size_t dot = s.find('.');
    std::string whole = dot == std::string::npos ? s : s.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string out = groupThousands(whole);
    if (!fraction.empty()) out += "." + fraction;
    // The sign is added after grouping, and not to a value that rounded to zero: -1e-14 is cut to
    // 12 decimals and prints as "0".
    if (value < 0 && out != "0") out = "-" + out;
    return out;
}

std::string NumberText::range(double low, double high) {
    return format(low) + " to " + format(high);
}

}  // namespace vrs::cli
