// A header key the user adds with --key NAME=VALUE: OBJECT=M31, TELESCOP="RC 8",
// FOCALLEN=1624. The name is upper-cased; a value that reads as a number is
// written as one, anything else as text.
#pragma once

#include <optional>
#include <string>

namespace vrs::cli {

struct UserKey {
    std::string name;
    std::string value;

    // nullopt with `error` set for a name FITS does not allow, a key vrs writes
    // itself, or a value that is not printable ASCII of at most 68 characters.
    static std::optional<UserKey> parse(const std::string& text, std::string& error);
    // The value as a number, when it is written as a plain decimal one.
    std::optional<double> number() const;
};

}  // namespace vrs::cli
