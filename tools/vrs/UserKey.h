// A header key the user adds with --key NAME=VALUE[/COMMENT]: OBJECT=M31,
// TELESCOP="RC 8", FOCALLEN=1624/mm. The name is upper-cased; a value that reads as
// a number is written as one, anything else as text. A '/' after a number or after
// a space starts the key's comment; "f/8" stays in the value.
#pragma once

#include <optional>
#include <string>

namespace vrs::cli {

struct UserKey {
    std::string name;
    std::string value;
    std::string comment;  // empty: none

    // nullopt with `error` set for a name FITS does not allow, a key vrs writes
    // itself, or a value that is not printable ASCII of at most 68 characters.
    static std::optional<UserKey> parse(const std::string& text, std::string& error);
    // The value as a number, when it is written as a plain decimal one.
    std::optional<double> number() const;
};

}  // namespace vrs::cli
