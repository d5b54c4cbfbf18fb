// The settings file the plug-in reads back, whatever is in it: reading the chosen
// camera and a camera's section stays inside the driver's buffers; and values the
// driver stores under any serial number a camera can report are read back as stored.
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ControlReplies.h"
#include "IniSettings.h"
#include "PluginResult.h"
#include "StoredSettings.h"

namespace {

// QSettings keeps a parsed file by its name: every input gets a file of its own. The
// store syncs every write, which is cheap only in memory.
class ScratchDir {
  public:
    ScratchDir() {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        path_ = base / ("vrs-settings-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::filesystem::path next() { return path_ / (std::to_string(count_++) + ".ini"); }

  private:
    std::filesystem::path path_;
    unsigned long count_ = 0;
};

std::filesystem::path FreshFile() {
    static ScratchDir dir;
    return dir.next();
}

struct ScratchFile {
    std::filesystem::path path = FreshFile();
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    QString name() const { return QString::fromStdString(path.string()); }
};

void ReadHostileFile(const uint8_t* data, size_t size) {
    ScratchFile file;
    std::ofstream(file.path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    IniSettings ini(file.name());
    const std::string chosen = StoredSettings::ChosenCamera(ini);
    if (chosen.size() >= 128) std::abort();
    StoredSettings::Read(ini, chosen.c_str());
    char text[16];
    std::memset(text, 0x5A, sizeof text);
    ini.readString("Varenstar", "Varenstar_GUID", "0", text, 8);
    if (!std::memchr(text, 0, 8) || text[8] != 0x5A) std::abort();
}

int ValueAt(const uint8_t* data, size_t size, size_t i) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = v << 8 | (i + k < size ? data[i + k] : 0);
    return int(v) == VALUE_NOT_AVAILABLE ? 0 : int(v);
}

void RoundTrip(const uint8_t* data, size_t size) {
    // A serial number as the SDK keeps it from whatever the camera answered.
    uint8_t reply[ControlReplies::kSerialBytes] = {};
    std::memcpy(reply, data, std::min(size, sizeof reply));
    char field[64];
    ControlReplies::SerialInto(reply, field, sizeof field);
    const std::string serial = field;
    if (serial.empty()) return;  // the driver links no camera without a serial

    const char* keys[] = {"Gain",         "Offset",       "WB_R",         "WB_R_Auto",    "WB_G",
                          "WB_G_Auto",    "WB_B",         "WB_B_Auto",    "Flip",         "SensorMode",
                          "USBBandwidth", "PixelHardBin", "PixelBinMode", "PixelMonoBin", "LensPower"};
    int values[std::size(keys)];
    for (size_t i = 0; i < std::size(keys); ++i) values[i] = ValueAt(data, size, sizeof reply + 4 * i);
    ScratchFile file;
    {
        IniSettings ini(file.name());
        StoredSettings::StoreChosenCamera(ini, serial);
        for (size_t i = 0; i < std::size(keys); ++i)
            if (ini.writeInt(serial.c_str(), keys[i], values[i]) != 0) std::abort();
    }
    IniSettings again(file.name());
    if (StoredSettings::ChosenCamera(again) != serial) std::abort();
    const StoredSettings s = StoredSettings::Read(again, serial.c_str());
    const std::optional<int> expected[] = {values[0],  values[1],  values[2],  values[4],
                                           values[6],  values[9],  values[10], values[11],
                                           values[12], values[13], values[14]};
    const std::optional<int> read[] = {s.gain,         s.offset,       s.wbRed.value,  s.wbGreen.value,
                                       s.wbBlue.value, s.sensorMode,   s.usbBandwidth, s.pixelHardBin,
                                       s.pixelBinMode, s.pixelMonoBin, s.lensPower};
    for (size_t i = 0; i < std::size(read); ++i)
        if (read[i] != expected[i]) std::abort();
    if (s.flip != values[8] || s.wbRed.automatic != (values[3] != 0) ||
        s.wbGreen.automatic != (values[5] != 0) || s.wbBlue.automatic != (values[7] != 0))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadHostileFile(data, size);
    RoundTrip(data, size);
    return 0;
}
