/*
 * Appends JSON text piece by piece and keeps a stack with one flag per open container, which tells
 * whether a comma is due. Values and opening brackets pass through member(), which writes the
 * comma and the key; the end calls close the innermost container. The caller must pair begin and
 * end calls, as popping an empty stack is undefined.
 */
#include "JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vrs::cli {

std::string JsonWriter::quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Array elements pass a null key, and the root, with no container open, takes no comma. In
// {"a":1,"b":2} the first call clears the flag and the second writes the comma.
void JsonWriter::member(const char* key) {
    if (!first_.empty()) {
        if (!first_.back()) text_ += ',';
        first_.back() = false;
    }
    if (key) text_ += quote(key) + ':';
}

JsonWriter& JsonWriter::beginObject(const char* key) {
    member(key);
    text_ += '{';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    text_ += '}';
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray(const char* key) {
    member(key);
    text_ += '[';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    text_ += ']';
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::value(const char* key, const std::string& text) {
    member(key);
    text_ += quote(text);
    return *this;
}

JsonWriter& JsonWriter::value(const char* key, double number) {
    // JSON has no notation for nan or infinity.
    if (!std::isfinite(number)) return null(key);
    member(key);
    // The shortest text that reads back as the same number.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, number);
    text_.append(text, ec == std::errc() ? end : text);
    return *this;
}

JsonWriter& JsonWriter::value(const char* key, long long number) {
    member(key);
    text_ += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(const char* key, bool flag) {
    member(key);
    text_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null(const char* key) {
    member(key);
    text_ += "null";
    return *this;
}

}  // namespace vrs::cli
