/*
 * Turns a request's text parameters into typed values. The constructor files the pairs under
 * lower-case names, text() looks one up, and the typed readers pass that text through a strict
 * parser, whose result typed() sorts into missing, malformed or valid. The static parsers can be
 * used alone; on bad input they return an empty optional.
 */
#include "RequestParameters.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace vrs::alpaca {

namespace {
std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values other than EOF, and a plain char above 127 can be
    // negative, hence the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

template <typename T, typename Parse>
Parameter<T> typed(const std::optional<std::string>& text, Parse parse) {
    if (!text) return {};
    const auto v = parse(*text);
    if (!v) return {ParameterState::Malformed, T{}};
    return {ParameterState::Valid, *v};
}
}  // namespace

RequestParameters::RequestParameters(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // emplace does not overwrite: with Gain=1 and then gain=2, the value stays 1.
    for (const auto& [name, value] : pairs) values_.emplace(lower(name), value);
}

std::optional<std::string> RequestParameters::text(std::string_view name) const {
    const auto it = values_.find(lower(name));
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<int64_t> RequestParameters::parseInteger(std::string_view s) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    // from_chars takes no leading plus, hence the step above, and stops at the first character it
    // cannot use: in "12x" `end` points at the x, so the whole is refused.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> RequestParameters::parseNumber(std::string_view s) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also reads "inf" and "nan", which isfinite keeps out.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<bool> RequestParameters::parseBoolean(std::string_view s) {
    const std::string l = lower(trimmed(s));
    if (l == "true") return true;
    if (l == "false") return false;
    return std::nullopt;
}

Parameter<int32_t> RequestParameters::int32(std::string_view name) const {
    return typed<int32_t>(text(name), [](const std::string& t) -> std::optional<int32_t> {
        const auto v = parseInteger(t);
        if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        return static_cast<int32_t>(*v);
    });
}

Parameter<uint32_t> RequestParameters::uint32(std::string_view name) const {
    return typed<uint32_t>(text(name), [](const std::string& t) -> std::optional<uint32_t> {
        const auto v = parseInteger(t);
        // Parsed as 64 bits first, so -1 is refused here and does not wrap to 4294967295.
        if (!v || *v < 0 || *v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
        return static_cast<uint32_t>(*v);
    });
}

Parameter<double> RequestParameters::number(std::string_view name) const {
    return typed<double>(text(name), parseNumber);
}

Parameter<bool> RequestParameters::boolean(std::string_view name) const {
    return typed<bool>(text(name), parseBoolean);
}

}  // namespace vrs::alpaca
