// The members of the camera interface by their URL names: for each, what GET reads and
// what PUT does, with the parameters each PUT needs. A request that names no member,
// uses a method the member does not have, or lacks a parameter is not run at all; the
// server answers it with a bad request. Everything else runs and reports its outcome.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "AlpacaError.h"
#include "CameraDevice.h"
#include "RequestParameters.h"

namespace vrs::alpaca {

enum class Method { Get, Put };

struct MemberReply {
    enum class Kind { Done, UnknownMember, WrongMethod, BadParameter };
    Kind kind = Kind::Done;
    std::string problem;  // for the kinds other than Done
    Outcome outcome;
    nlohmann::json value;  // null: no Value in the reply
};

class CameraMembers {
  public:
    // The interface version served.
    static constexpr int kInterfaceVersion = 4;

    static MemberReply run(CameraDevice& camera, std::string_view member, Method method,
                           const RequestParameters& parameters);
    static bool known(std::string_view member);
    // The text that identifies this server to clients.
    static std::string driverInfo();
    static std::string driverVersion();
};

}  // namespace vrs::alpaca
