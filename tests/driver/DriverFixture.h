// Host drivers made by the plug-in's factory with the substitute host's real
// services (INI file in a scratch folder, QUiLoader dialogs), over Merrow 455
// cameras on the virtual bus. The public calls are at hand to look at what
// reached the camera.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "DriverSession.h"
#include "HostString.h"
#include "ScriptedDialog.h"
#include "ToolTestSupport.h"
#include "VRSApi.h"
#include "VirtualRig.h"
#include "x2/AddFITSKeyInterface.h"
#include "x2/CameraDependentSettingInterface.h"
#include "x2/ModalSettingsDialogInterface.h"
#include "x2/SubframeInterface.h"

namespace vrs::test {

inline constexpr uint16_t kColour = 0x4554;  // Merrow 455C PRO: no ST4 port
inline constexpr uint16_t kMono = 0x4555;    // Merrow 455M PRO, given an ST4 port here

class DriverTest : public testing::Test {
  protected:
    DriverTest();

    RigCamera& plug(uint16_t pid, int n = 1);
    // A new driver instance on the shared settings file.
    DriverSession& newDriver();
    DriverSession& driver();  // the first instance, made on first use

    // Runs the driver's settings request with `script` standing in for the person.
    int runDialog(DriverSession& d, DialogScript script);
    int runDialog(DriverSession& d, DialogPlan plan) {
        return runDialog(d, makeDialogScript(std::move(plan)));
    }

    int idOf(const std::string& serial);
    int64_t configInt(int id, _VRSConfig config);
    std::string iniText() const;
    // The settings file holds this line in the section of `serial` ("Varenstar" for the choice).
    bool stored(const std::string& section, const std::string& line) const;

    // Cameras of this product ID report an 8-bit ADC, so the driver reads 8-bit frames.
    static inline std::atomic<uint16_t> eightBitProduct{0};

    cli::test::ScratchDir scratch;
    std::string settingsFile;
    VirtualRig rig{false};
    std::vector<std::unique_ptr<DriverSession>> drivers;  // after the rig: gone before the bus is
};

template <typename T>
T* queried(DriverSession& d, const char* name) {
    T* p = d.query<T>(name);
    EXPECT_NE(p, nullptr) << name;
    return p;
}

}  // namespace vrs::test
