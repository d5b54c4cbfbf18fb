// The settings store: an INI file on disk, written through at once so that what a
// driver stored is in the file when the call returns.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <mutex>

#include "x2/BasicIniUtilInterface.h"

class IniSettings : public BasicIniUtilInterface {
  public:
    explicit IniSettings(const QString& path);
    int readInt(const char* section, const char* key, int defaultValue) override;
    int writeInt(const char* section, const char* key, int value) override;
    int readString(const char* section, const char* key, const char* defaultValue, char* buffer,
                   int size) override;
    int writeString(const char* section, const char* key, const char* value) override;

  private:
    std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
};
