// The host's settings store: integers and texts under a section and a key.
#pragma once

class BasicIniUtilInterface {
  public:
    virtual ~BasicIniUtilInterface() = default;
    // The default when the key is absent.
    virtual int readInt(const char* section, const char* key, int defaultValue) = 0;
    virtual int writeInt(const char* section, const char* key, int value) = 0;
    // Fills `buffer` with a NUL-terminated text of at most `size` bytes.
    virtual int readString(const char* section, const char* key, const char* defaultValue, char* buffer,
                           int size) = 0;
    virtual int writeString(const char* section, const char* key, const char* value) = 0;
};
