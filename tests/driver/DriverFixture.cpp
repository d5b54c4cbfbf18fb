/*
 * Prepares the virtual bus, settings file and driver instances for the driver tests, and reads
 * camera and file back from outside the driver. The constructor installs a camera factory that
 * adjusts certain models; a test then plugs cameras into the rig, and drivers are made on demand
 * over one shared settings file. A dialog run hands its script to the session's facade first, then
 * makes the driver's settings request.
 */
#include "DriverFixture.h"

#include <fstream>
#include <sstream>

#include "VRSCameraFactory.h"
#include "VRSCamerasManager.h"
#include "x2/X2PlugInEntry.h"

namespace vrs::test {

DriverTest::DriverTest() : settingsFile(scratch.file("x2-host.ini")) {
    // Static, so a value left by an earlier test would otherwise carry over. The factory reads it
    // when it creates a camera, so a test must set it before that.
    eightBitProduct = 0;
    VRSCamerasManager::GetInstance()->SetFactory([](int index, int pid) {
        auto camera = VRSCameraFactory::Create(index, pid);
        if (camera && pid == kMono) camera->hasST4Port = 1;
        if (camera && pid == eightBitProduct.load()) camera->bitDepth = 8;
        return camera;
    });
}

RigCamera& DriverTest::plug(uint16_t pid, int n) {
    return rig.plug({.productId = pid, .serial = serialFor(pid, n), .noise = false});
}

DriverSession& DriverTest::newDriver() {
    HostServices services;
    services.settingsFile = QString::fromStdString(settingsFile);
    services.uiSearchPath = QStringList{QStringLiteral(VRS_UI_DIR)};
    // Held by pointer, so a reference to the first instance survives adding a second.
    drivers.push_back(std::make_unique<DriverSession>(&sbPlugInFactory2, services, int(drivers.size())));
    EXPECT_TRUE(drivers.back()->ok());
    return *drivers.back();
}

DriverSession& DriverTest::driver() {
    return drivers.empty() ? newDriver() : *drivers.front();
}

int DriverTest::runDialog(DriverSession& d, DialogScript script) {
    d.facade().setDialogScript(std::move(script));
    auto* dialog = d.query<ModalSettingsDialogInterface>(ModalSettingsDialogInterface_Name);
    return dialog ? dialog->execModalSettingsDialog() : -1;
}

int DriverTest::idOf(const std::string& serial) {
    for (int i = 0, n = VRSGetCameraCount(); i < n; ++i) {
        _VRSCameraProperties p{};
        if (VRSGetCameraProperties(i, &p) == VRS_OK &&
            std::string(p.serialNumber, strnlen(p.serialNumber, sizeof p.serialNumber)) == serial)
            return p.cameraID;
    }
    return -1;
}

int64_t DriverTest::configInt(int id, _VRSConfig config) {
    _VRSConfigValue v{};
    EXPECT_EQ(VRSGetConfig(id, config, &v, nullptr), VRS_OK) << "control " << config;
    return v.intValue;
}

std::string DriverTest::iniText() const {
    std::ifstream in(settingsFile);
    // With no file yet this yields an empty string, so searches in it find nothing.
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool DriverTest::stored(const std::string& section, const std::string& line) const {
    std::istringstream in(iniText());
    std::string l, current;
    while (std::getline(in, l)) {
        // Brackets are stripped from a header, [Varenstar] giving Varenstar; other lines must
        // match whole, so Gain=20 does not match Gain=200.
        if (!l.empty() && l.front() == '[')
            current = l.substr(1, l.size() - 2);
        else if (current == section && l == line)
            return true;
    }
    return false;
}

}  // namespace vrs::test
