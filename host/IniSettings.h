// The settings store: an INI file on disk, written through at once so that what a
// driver stored is in the file when the call returns.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <mutex>
#include <string>

#include "x2/BasicIniUtilInterface.h"

class IniSettings : public BasicIniUtilInterface {
  public:
    // A file that `readable` refuses is never written: every write then fails.
    explicit IniSettings(const QString& path);

    // Whether `path` is absent, empty, or INI text (sections, KEY=VALUE lines and
    // ';' comments in UTF-8); otherwise `why` says what it holds instead. Qt's own reader
    // takes nearly anything and would write its reading of it back over the file.
    static bool readable(const QString& path, std::string& why);
    int readInt(const char* section, const char* key, int defaultValue) override;
    int writeInt(const char* section, const char* key, int value) override;
    int readString(const char* section, const char* key, const char* defaultValue, char* buffer,
                   int size) override;
    int writeString(const char* section, const char* key, const char* value) override;

  private:
    std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    bool writable_ = true;
};
