/*
 * Keeps a driver's settings in a QSettings INI file. The constructor vets the file once and stores
 * the verdict in writable_, which the later calls honour: with a refused file, reads give the
 * caller's default and writes return 1. The mutex serialises reads and writes of the settings
 * object.
 */
#include "IniSettings.h"

#include <QFile>
#include <QTextCodec>
#include <cstring>

namespace {

QString path(const char* section, const char* key) {
    return QString::fromUtf8(section) + "/" + QString::fromUtf8(key);
}

}  // namespace

IniSettings::IniSettings(const QString& file)
    : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {
    std::string why;
    writable_ = readable(file, why);
}

bool IniSettings::readable(const QString& path, std::string& why) {
    QFile f(path);
    // A file yet to be created is acceptable; the first write makes it.
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) {
        why = f.errorString().toStdString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (bytes.contains('\0')) {
        why = "it holds binary data, not INI text";
        return false;
    }
    QString text;
    {
        QTextCodec::ConverterState state;
        text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
        if (state.invalidChars > 0) {
            why = "it is not UTF-8 text";
            return false;
        }
    }
    int number = 0;
    for (const QString& raw : text.split('\n')) {
        ++number;
        const QString line = raw.trimmed();
        // Qt's reader takes ';' comments only: at a '#' line it would refuse to store.
        if (line.isEmpty() || line.startsWith(';')) continue;
        if (line.startsWith('[') && line.endsWith(']')) continue;
        // A key needs at least one character: "=5" has its sign at index 0 and is refused, while
        // "gain=" passes with an empty value.
        if (line.indexOf('=') > 0) continue;
        why = "line " + std::to_string(number) + " is neither a [section], KEY=VALUE nor a ; comment";
        return false;
    }
    return true;
}

int IniSettings::readInt(const char* section, const char* key, int defaultValue) {
    std::lock_guard lock(mutex_);
    if (!writable_) return defaultValue;
    // Picks up changes another process made to the file since the last call.
    settings_->sync();
    bool ok = false;
    const int value = settings_->value(path(section, key)).toInt(&ok);
    // An absent key and a text that is not an integer both leave ok false.
    return ok ? value : defaultValue;
}

int IniSettings::writeInt(const char* section, const char* key, int value) {
    std::lock_guard lock(mutex_);
    if (!writable_) return 1;
    settings_->setValue(path(section, key), value);
    settings_->sync();
    // setValue alone changes only memory; the status after the sync tells whether the file took
    // it.
    return settings_->status() == QSettings::NoError ? 0 : 1;
}

int IniSettings::readString(const char* section, const char* key, const char* defaultValue, char* buffer,
                            int size) {
    if (!buffer || size <= 0) return 1;
    std::lock_guard lock(mutex_);
    settings_->sync();
    const QVariant stored = writable_ ? settings_->value(path(section, key)) : QVariant();
    const QByteArray text =
        stored.isValid() ? stored.toString().toUtf8() : QByteArray(defaultValue ? defaultValue : "");
    // One byte is kept for the NUL: with size 4 the text "abcdef" gives n = 3 and the buffer holds
    // "abc".
    const size_t n = std::min(static_cast<size_t>(text.size()), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.constData(), n);
    buffer[n] = '\0';
    return 0;
}

int IniSettings::writeString(const char* section, const char* key, const char* value) {
    std::lock_guard lock(mutex_);
    if (!writable_) return 1;
    settings_->setValue(path(section, key), QString::fromUtf8(value ? value : ""));
    settings_->sync();
    return settings_->status() == QSettings::NoError ? 0 : 1;
}
