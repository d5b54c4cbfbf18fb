// Builds one JSON document as text, for the --json output scripts read: objects
// and arrays are opened and closed in order, and the commas placed between members.
#pragma once

#include <string>
#include <vector>

namespace vrs::cli {

class JsonWriter {
  public:
    JsonWriter& beginObject(const char* key = nullptr);
    JsonWriter& endObject();
    JsonWriter& beginArray(const char* key = nullptr);
    JsonWriter& endArray();
    JsonWriter& value(const char* key, const std::string& text);
    JsonWriter& value(const char* key, const char* text) { return value(key, std::string(text)); }
    JsonWriter& value(const char* key, double number);  // non-finite numbers become null
    JsonWriter& value(const char* key, long long number);
    JsonWriter& value(const char* key, int number) { return value(key, static_cast<long long>(number)); }
    JsonWriter& value(const char* key, bool flag);
    JsonWriter& null(const char* key);

    const std::string& text() const { return text_; }
    static std::string quote(const std::string& text);

  private:
    void member(const char* key);

    std::string text_;
    std::vector<bool> first_;  // per open container: nothing written in it yet
};

}  // namespace vrs::cli
