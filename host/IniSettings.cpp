/*
 * Reads and writes driver settings as "section/key" entries of one QSettings object. Each call
 * holds the same mutex, so drivers' threads take turns, and each syncs with the file: reads before
 * looking, writes after storing. Writes return 0 or 1 from the store's status.
 */
#include "IniSettings.h"

#include <cstring>

namespace {

QString path(const char* section, const char* key) {
    return QString::fromUtf8(section) + "/" + QString::fromUtf8(key);
}

}  // namespace

IniSettings::IniSettings(const QString& file)
    : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

int IniSettings::readInt(const char* section, const char* key, int defaultValue) {
    std::lock_guard lock(mutex_);
    settings_->sync();
    bool ok = false;
    // A missing key or text that is not a number leaves ok false, so the caller's default comes
    // back instead of 0.
    const int value = settings_->value(path(section, key)).toInt(&ok);
    return ok ? value : defaultValue;
}

int IniSettings::writeInt(const char* section, const char* key, int value) {
    std::lock_guard lock(mutex_);
    settings_->setValue(path(section, key), value);
    settings_->sync();
    return settings_->status() == QSettings::NoError ? 0 : 1;
}

int IniSettings::readString(const char* section, const char* key, const char* defaultValue, char* buffer,
                            int size) {
    if (!buffer || size <= 0) return 1;
    std::lock_guard lock(mutex_);
    settings_->sync();
    const QVariant stored = settings_->value(path(section, key));
    const QByteArray text =
        stored.isValid() ? stored.toString().toUtf8() : QByteArray(defaultValue ? defaultValue : "");
    // One byte is kept for the terminator: with size 8, a text of 10 bytes is cut to 7.
    const size_t n = std::min(static_cast<size_t>(text.size()), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.constData(), n);
    buffer[n] = '\0';
    return 0;
}

int IniSettings::writeString(const char* section, const char* key, const char* value) {
    std::lock_guard lock(mutex_);
    settings_->setValue(path(section, key), QString::fromUtf8(value ? value : ""));
    settings_->sync();
    return settings_->status() == QSettings::NoError ? 0 : 1;
}
