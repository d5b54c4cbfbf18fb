/*
 * Carries the host's calls to one camera object: picks the camera by serial number, connects and
 * disconnects it, and answers questions about its name, version and abilities. The constructor
 * settles on a serial number, link() looks for that camera, connects it and lays the stored values
 * over its defaults, and unlink() ends the connection. The host's calls run under the shared
 * mutex, while link() and unlink() take no lock themselves and rely on the caller holding it. The
 * linked flag ties the calls together: where it is false, those that need a connected camera
 * answer with an empty text or NotLinked.
 */
#include "X2Camera.h"

#include <cstring>

#include "StoredSettings.h"
#include "x2/X2MutexLocker.h"

namespace {

constexpr const char* kDetailedInfo = "Varenstar camera X2 plugin by Arvelle";

}  // namespace

X2Camera::X2Camera(const char* /*displayName*/, int instanceIndex_, SerXInterface* /*serX*/,
                   TheSkyXFacadeForDriversInterface* facade_, SleeperInterface* sleeper_,
                   BasicIniUtilInterface* iniUtil_, LoggerInterface* logger_, MutexInterface* mutex_,
                   TickCountInterface* tickCount_)
    : facade(facade_),
      sleeper(sleeper_),
      iniUtil(iniUtil_),
      logger(logger_),
      mutex(mutex_),
      tickCount(tickCount_),
      instanceIndex(instanceIndex_) {
    // Without a settings store no camera is looked up here; link() does its own search later.
    if (!iniUtil) return;
    cameraSerial = StoredSettings::ChosenCamera(*iniUtil);

    int id = -1;
    // A stored serial number that is not found, including the "0" that stands for none stored,
    // gives way to the camera with ID 0. No section is loaded for that one, and user configuration
    // is switched off.
    if (camera.getCameraIdFromSerial(id, cameraSerial) != PLUGIN_OK) {
        camera.getCameraSerialFromID(0, cameraSerial);
        camera.setUserConf(false);
    } else {
        loadCameraSettings(cameraSerial);
    }
}

X2Camera::~X2Camera() {
    {
        // The lock ends with this inner block, before the destructor goes on to destroy the
        // members, the mutex among them.
        X2MutexLocker lock(mutex.get());
        camera.Disconnect();
        linked = false;
    }
}

// Hands out the interface asked for by name. The casts matter: with several base classes each
// interface can sit at its own address, which a plain void pointer to this would lose. An unknown
// name also returns 0 and leaves *out as it was, so the caller must set its pointer to null first,
// as the dialog functions do.
int X2Camera::queryAbstraction(const char* name, void** out) {
    X2MutexLocker lock(mutex.get());
    if (!name || !out) return 0;
    const auto is = [name](const char* id) { return std::strcmp(name, id) == 0; };
    if (is(ModalSettingsDialogInterface_Name))
        *out = static_cast<ModalSettingsDialogInterface*>(this);
    else if (is(X2GUIEventInterface_Name))
        *out = static_cast<X2GUIEventInterface*>(this);
    else if (is(SubframeInterface_Name))
        *out = static_cast<SubframeInterface*>(this);
    else if (is(PixelSizeInterface_Name))
        *out = static_cast<PixelSizeInterface*>(this);
    else if (is(AddFITSKeyInterface_Name))
        *out = static_cast<AddFITSKeyInterface*>(this);
    else if (is(CameraDependentSettingInterface_Name))
        *out = static_cast<CameraDependentSettingInterface*>(this);
    else if (is(NoShutterInterface_Name))
        *out = static_cast<NoShutterInterface*>(this);
    return 0;
}

double X2Camera::driverInfoVersion() {
    X2MutexLocker lock(mutex.get());
    return 1.4;
}

int X2Camera::driverInfoDetailedInfo(BasicStringInterface& text) {
    X2MutexLocker lock(mutex.get());
    text = kDetailedInfo;
    return 0;
}

int X2Camera::deviceInfoNameShort(BasicStringInterface& text) {
    X2MutexLocker lock(mutex.get());
    std::string name;
    if (linked) camera.getCameraName(name);
    text = name.c_str();
    return 0;
}

int X2Camera::deviceInfoNameLong(BasicStringInterface& text) {
    X2MutexLocker lock(mutex.get());
    std::string full;
    // Builds, for example, "Name (1234)"; without a link the text stays empty.
    if (linked) {
        std::string name, serial;
        camera.getCameraName(name);
        camera.getCameraSerial(serial);
        full = name + " (" + serial + ")";
    }
    text = full.c_str();
    return 0;
}

int X2Camera::deviceInfoDetailedDescription(BasicStringInterface& text) {
    X2MutexLocker lock(mutex.get());
    text = kDetailedInfo;
    return 0;
}

int X2Camera::deviceInfoFirmwareVersion(BasicStringInterface& text) {
    X2MutexLocker lock(mutex.get());
    std::string version;
    camera.getFirmwareVersion(version);
    text = version.c_str();
    return 0;
}

// Takes no lock here because deviceInfoNameShort() takes it.
int X2Camera::deviceInfoModel(BasicStringInterface& text) {
    return deviceInfoNameShort(text);
}

int X2Camera::cameraId() {
    X2MutexLocker lock(mutex.get());
    return cameraIndex;
}

// The index is only kept for cameraId(); link() finds its camera by serial number.
void X2Camera::setCameraId(int id) {
    X2MutexLocker lock(mutex.get());
    cameraIndex = id;
}

int X2Camera::pathTo_rm_FitsOnDisk(char* /*path*/, int /*maxSize*/) {
    X2MutexLocker lock(mutex.get());
    return linked ? X2Result::Ok : X2Result::NotLinked;
}

int X2Camera::CCSettings(int /*camera*/, CCD /*ccd*/) {
    X2MutexLocker lock(mutex.get());
    return X2Result::NotImplemented;
}

// Translates the camera's result codes for the host. A code without a case of its own ends as
// CommandFailed, so a new plugin error needs a case here only if the host should tell it apart.
int X2Camera::pluginErrorToTsxError(int result) {
    switch (result) {
        case PLUGIN_OK:
            return X2Result::Ok;
        case PLUGIN_ERR_NO_CAMERA:
            return X2Result::NoCamera;
        case PLUGIN_ERR_NOT_CONNECTED:
            return X2Result::NotLinked;
        case PLUGIN_ERR_NOT_AVAILABLE:
            return X2Result::NotAvailable;
        case PLUGIN_ERR_NO_BUFFER:
            return X2Result::NoBuffer;
        case PLUGIN_ERR_NOT_IDLE:
            return X2Result::NotIdle;
        case PLUGIN_ERR_READ_FAILED:
            return X2Result::ReadFailed;
        case PLUGIN_ERR_COMMAND:
        default:
            return X2Result::CommandFailed;
    }
}

// The camera is connected with its own defaults first and the stored values of its
// own section laid over them, so a key missing from the section takes this camera's
// default, never a value left in the cache by another camera.
int X2Camera::link() {
    // Cleared before the first step that can fail and set again only after connecting and loading,
    // so the early returns below leave the instance unlinked.
    linked = false;
    temperature = -100.0;
    exposureInFlight = false;
    camera.Disconnect();

    // Works on a copy: a failed link leaves cameraSerial, and with it the user's choice,
    // unchanged.
    std::string serial = cameraSerial;
    int id = -1;
    if (camera.getCameraIdFromSerial(id, serial) != PLUGIN_OK) {
        // Connect would fall back to the first listed camera: that camera's section applies.
        std::vector<_camera_info> attached;
        camera.listCamera(attached);
        if (attached.empty()) return pluginErrorToTsxError(PLUGIN_ERR_NO_CAMERA);
        serial = attached.front().serial;
    }

    // Must come before Connect(): the constructor or the selection dialog may already have loaded
    // stored values.
    camera.setUserConf(false);
    camera.setSensorMode(VALUE_NOT_AVAILABLE);  // not chosen: the camera's preferred mode
    const int connected = camera.Connect(serial);
    if (connected != PLUGIN_OK) return pluginErrorToTsxError(connected);
    // The serial number is read back because the fallback may have connected another camera. It
    // names the section loaded next and becomes the stored choice.
    camera.getCameraSerial(cameraSerial);
    // CCStartExposureAdditionalArgInterface() takes its gain from this list by index, so the list
    // is rebuilt after the stored values are in place.
    if (loadCameraSettings(cameraSerial) == 0) camera.rebuildGainList();

    linked = true;
    // A host without a settings store links with the camera's defaults and keeps nothing.
    if (iniUtil) StoredSettings::StoreChosenCamera(*iniUtil, cameraSerial);
    return X2Result::Ok;
}

// The caller must hold the mutex, as CCDisconnect() and execModalSettingsDialog() do.
void X2Camera::unlink() {
    camera.Disconnect();
    exposureInFlight = false;
    setLinked(false);
}

int X2Camera::CCEstablishLink(int /*camera*/) {
    X2MutexLocker lock(mutex.get());
    return link();
}

int X2Camera::CCDisconnect(bool /*shutDown*/) {
    X2MutexLocker lock(mutex.get());
    // Disconnecting an unlinked instance counts as success and does not touch the camera.
    if (linked) unlink();
    return X2Result::Ok;
}

// This call and those down to CCAfterDownload() do nothing and report success: CCReadoutImage()
// fetches the frame in one piece, so there is no work per line or around the download.
int X2Camera::CCMakeExposureState(int*, int, int, int, int, bool) {
    X2MutexLocker lock(mutex.get());
    return 0;
}

int X2Camera::CCReadoutLine(int, CCD, int, int, int, int, unsigned char*) {
    X2MutexLocker lock(mutex.get());
    return 0;
}

int X2Camera::CCDumpLines(int, CCD, int) {
    X2MutexLocker lock(mutex.get());
    return 0;
}

int X2Camera::CCSetShutter(bool) {
    X2MutexLocker lock(mutex.get());
    return 0;
}

int X2Camera::CCUpdateClock() {
    X2MutexLocker lock(mutex.get());
    return 0;
}

int X2Camera::CCSetImageProps(int, CCD, int, void*) {
    X2MutexLocker lock(mutex.get());
    return 0;
}

int X2Camera::CCBeforeDownload(int, CCD) {
    X2MutexLocker lock(mutex.get());
    return 0;
}

int X2Camera::CCAfterDownload(int, CCD) {
    X2MutexLocker lock(mutex.get());
    return 0;
}

int X2Camera::CCHasShutter(bool& hasShutter) {
    X2MutexLocker lock(mutex.get());
    // hasShutter is left unwritten when there is no link, so the caller must look at the result
    // first.
    if (!linked) return X2Result::NotLinked;
    hasShutter = false;
    return X2Result::Ok;
}
