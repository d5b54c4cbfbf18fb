// The parameters of one request, looked up by name in any letter case: clients send
// "ClientID", "clientid" or "CLIENTID" alike. Values parse strictly: a number with
// anything after it, or out of its type's range, is malformed, never half-read.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrs::alpaca {

enum class ParameterState { Missing, Malformed, Valid };

template <typename T>
struct Parameter {
    ParameterState state = ParameterState::Missing;
    T value{};
    bool valid() const { return state == ParameterState::Valid; }
};

class RequestParameters {
  public:
    RequestParameters() = default;
    // Pairs in the order the request gave them; for a name given twice the first counts.
    explicit RequestParameters(const std::vector<std::pair<std::string, std::string>>& pairs);

    std::optional<std::string> text(std::string_view name) const;
    Parameter<int32_t> int32(std::string_view name) const;
    Parameter<uint32_t> uint32(std::string_view name) const;
    Parameter<double> number(std::string_view name) const;
    Parameter<bool> boolean(std::string_view name) const;

    static std::optional<int64_t> parseInteger(std::string_view text);
    static std::optional<double> parseNumber(std::string_view text);
    static std::optional<bool> parseBoolean(std::string_view text);

  private:
    std::map<std::string, std::string> values_;  // lower-case names
};

}  // namespace vrs::alpaca
