/*
 * Turns one NAME=VALUE[/COMMENT] argument into a header key, or into an error text the user can
 * act on. parse() splits first and checks afterwards, so each limit applies to the pieces as they
 * will be written. number() serves twice: parse() asks it whether the text before a '/' is a
 * number, and it tells whether a finished value is one. On refusal `error` is set and no key comes
 * back; on success `error` is left untouched.
 */
#include "UserKey.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "FitsWriter.h"

namespace vrs::cli {

namespace {

// A card has 80 characters: "NAME    = " takes ten and the two quotes two, which leaves 68. The "
// / " before a comment takes three more, which leaves 65.
constexpr size_t kMaxValue = 68;  // what fits between the quotes of one card
// A value and a comment share a card: "NAME    = 'value' / comment".
constexpr size_t kMaxValueAndComment = 65;

// Strips spaces only, not tabs; text of nothing but spaces becomes empty.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool nameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::optional<UserKey> UserKey::parse(const std::string& text, std::string& error) {
    // The first '=' splits, so a value may hold more of them: "A=b=c" gives the value "b=c".
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        error = "expected NAME=VALUE, got '" + text + "'";
        return std::nullopt;
    }
    UserKey key{text.substr(0, eq), text.substr(eq + 1), {}};
    // A '/' after a number, or after a space, starts the comment: "1624/mm",
    // "RC 8 / the club's", but "f/8" stays in the value.
    for (size_t slash = key.value.find('/'); slash != std::string::npos;
         slash = key.value.find('/', slash + 1)) {
        const std::string before = key.value.substr(0, slash);
        // "f/8 / fast" passes its first '/', as "f" is no number, and splits at the second, which
        // follows a space. A leading '/' stays in the value, since empty text is no number either.
        if ((slash > 0 && key.value[slash - 1] == ' ') || UserKey{key.name, trimmed(before), {}}.number()) {
            key.comment = trimmed(key.value.substr(slash + 1));
            key.value = trimmed(before);
            break;
        }
    }
    // Upper-casing comes before the checks because nameCharacter() knows capitals only. The cast
    // keeps a negative char out of toupper(), where it would be undefined.
    for (char& c : key.name) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (key.name.size() > 8) {
        error =
            "a key name has at most 8 characters, '" + key.name + "' has " + std::to_string(key.name.size());
        return std::nullopt;
    }
    for (const char c : key.name)
        if (!nameCharacter(c)) {
            error = "a key name has only letters, digits, '-' and '_', not '" + key.name + "'";
            return std::nullopt;
        }
    if (FitsWriter::writesItself(key.name)) {
        error = "vrs writes " + key.name + " itself";
        return std::nullopt;
    }
    // Also catches a value that was all comment, such as "NAME= /note".
    if (key.value.empty()) {
        error = "no value for " + key.name;
        return std::nullopt;
    }
    if (key.value.size() > kMaxValue) {
        error = "the value of " + key.name + " has " + std::to_string(key.value.size()) +
                " characters; at most 68 fit";
        return std::nullopt;
    }
    // Where char is signed, bytes above 127 are negative and fail the first test; where it is
    // unsigned they fail the second.
    for (const char c : key.value)
        if (c < 32 || c > 126) {
            error = "the value of " + key.name + " has a character FITS cannot hold (printable ASCII only)";
            return std::nullopt;
        }
    for (const char c : key.comment)
        if (c < 32 || c > 126) {
            error = "the comment of " + key.name + " has a character FITS cannot hold (printable ASCII only)";
            return std::nullopt;
        }
    // A value of 66 characters fits alone but not beside a comment.
    if (!key.comment.empty() && key.value.size() + key.comment.size() > kMaxValueAndComment) {
        error = "the value and comment of " + key.name + " have " +
                std::to_string(key.value.size() + key.comment.size()) + " characters; at most 65 fit";
        return std::nullopt;
    }
    return key;
}

std::optional<double> UserKey::number() const {
    // Plain decimals only: "0x10", "inf" and "1e5x" stay text.
    for (const char c : value)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' || c == 'e' ||
              c == 'E'))
            return std::nullopt;
    double v = 0;
    const char* end = value.data() + value.size();
    const char* begin = value.data() + (value[0] == '+' ? 1 : 0);
    // from_chars takes no leading '+', hence the skip above. Text it reads only in part, like
    // "1-2", stops short of `end` and is no number; neither is "1e999", which is out of range.
    const auto [p, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace vrs::cli
