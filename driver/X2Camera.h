// The host's camera driver: every host request passes through here to the camera
// wrapper, under the host's mutex, and its result is turned into a host result code.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CVarenstar.h"
#include "x2/AddFITSKeyInterface.h"
#include "x2/BasicIniUtilInterface.h"
#include "x2/CameraDependentSettingInterface.h"
#include "x2/CameraDriverInterface.h"
#include "x2/LoggerInterface.h"
#include "x2/ModalSettingsDialogInterface.h"
#include "x2/MutexInterface.h"
#include "x2/NoShutterInterface.h"
#include "x2/PixelSizeInterface.h"
#include "x2/SerXInterface.h"
#include "x2/SleeperInterface.h"
#include "x2/SubframeInterface.h"
#include "x2/TheSkyXFacadeForDriversInterface.h"
#include "x2/TickCountInterface.h"
#include "x2/X2GUIEventInterface.h"

// One object answers for all the host's camera interfaces, and they share the wrapper, the link
// flag and the record of a frame in flight. The usual path is to choose a camera in the dialog,
// link it, set bin and subframe, start an exposure, poll until it is complete and read the image.
// The settings dialog works on the same wrapper, so it can change gain or binning between frames.
// Calls that reach the camera do so with the mutex held.
class X2Camera : public CameraDriverInterface,
                 public SubframeInterface,
                 public NoShutterInterface,
                 public ModalSettingsDialogInterface,
                 public X2GUIEventInterface,
                 public PixelSizeInterface,
                 public AddFITSKeyInterface,
                 public CameraDependentSettingInterface {
  public:
    X2Camera(const char* displayName, int instanceIndex, SerXInterface* serX,
             TheSkyXFacadeForDriversInterface* facade, SleeperInterface* sleeper,
             BasicIniUtilInterface* iniUtil, LoggerInterface* logger, MutexInterface* mutex,
             TickCountInterface* tickCount);
    ~X2Camera() override;
    X2Camera(const X2Camera&) = delete;
    X2Camera& operator=(const X2Camera&) = delete;

    // DriverRootInterface
    DeviceType deviceType() override { return DeviceType::Camera; }
    // Both dialogs fetch their event sink through this and start with a null pointer, ignoring the
    // return value. The pointer written must be the one of the requested base: with several bases
    // these differ in address, and void** loses the type.
    int queryAbstraction(const char* name, void** out) override;

    // DriverInfoInterface
    double driverInfoVersion() override;
    int driverInfoDetailedInfo(BasicStringInterface& text) override;

    // HardwareInfoInterface
    int deviceInfoNameShort(BasicStringInterface& text) override;
    int deviceInfoNameLong(BasicStringInterface& text) override;
    int deviceInfoDetailedDescription(BasicStringInterface& text) override;
    int deviceInfoFirmwareVersion(BasicStringInterface& text) override;
    int deviceInfoModel(BasicStringInterface& text) override;

    // CameraDriverInterface
    int cameraId() override;
    void setCameraId(int id) override;
    bool isLinked() override { return linked; }
    // Changes the flag alone: no camera is connected or disconnected, and the mutex is not taken.
    void setLinked(bool on) override { linked = on; }
    int cameraDriverInterfaceVersion() override { return 6; }
    int readoutMode() override { return 1; }
    int pathTo_rm_FitsOnDisk(char* path, int maxSize) override;
    int CCSettings(int camera, CCD ccd) override;
    int CCEstablishLink(int camera) override;
    int CCDisconnect(bool shutDown) override;
    // Not a plain query: it sets the camera's bin first and then divides the full size by it. A
    // width of 3001 at bin 2 gives 1500, the odd pixel being dropped.
    int CCGetChipSize(int camera, CCD ccd, int xBin, int yBin, bool offChipBinning, int& width, int& height,
                      int& readoutCount) override;
    int CCGetNumBins(int camera, CCD ccd, int& count) override;
    int CCGetBinSizeFromIndex(int camera, CCD ccd, int index, long& xBin, long& yBin) override;
    // The edges are inclusive, so left 10 and right 19 become a width of 10 for
    // CCSetBinnedSubFrame3.
    int CCSetBinnedSubFrame(int camera, CCD ccd, int left, int top, int right, int bottom) override;
    int CCMakeExposureState(int* state, int camera, int xBin, int yBin, int antiBlooming,
                            bool rapidAbort) override;
    int CCStartExposure(int camera, CCD ccd, double seconds, bool antiBlooming, int pictureType,
                        bool abortWhenGuiding) override;
    // With no frame in flight the answer is complete at once. A failed capture is therefore
    // reported by one poll only, as that poll clears exposureInFlight.
    int CCIsExposureComplete(int camera, CCD ccd, bool& complete, unsigned& status) override;
    // The capture is stopped only when wasAborted is set, but the frame stops counting as in
    // flight either way.
    int CCEndExposure(int camera, CCD ccd, bool wasAborted, bool antiBlooming) override;
    int CCReadoutLine(int camera, CCD ccd, int line, int left, int right, int memWidth,
                      unsigned char* memory) override;
    int CCDumpLines(int camera, CCD ccd, int lines) override;
    int CCReadoutImage(int camera, CCD ccd, int width, int height, int memWidth,
                       unsigned char* memory) override;
    int CCRegulateTemp(bool on, double setPoint) override;
    int CCQueryTemperature(double& temperature, double& power, char* powerText, int textSize, bool& coolerOn,
                           double& setPoint) override;
    int CCGetRecommendedSetpoint(double& setPoint) override;
    int CCSetFan(bool on) override;
    int CCActivateRelays(int xPlus, int xMinus, int yPlus, int yMinus, bool synchronous, bool abort,
                         bool endThread) override;
    int CCPulseOut(unsigned pulseWidth, bool adjust, int camera) override;
    int CCSetShutter(bool open) override;
    int CCUpdateClock() override;
    int CCSetImageProps(int camera, CCD ccd, int readoutMode, void* image) override;
    // The number of levels, not the highest value: 16 bits give 65536.
    int CCGetFullDynamicRange(int camera, CCD ccd, unsigned long& range) override;
    int CCBeforeDownload(int camera, CCD ccd) override;
    int CCAfterDownload(int camera, CCD ccd) override;

    // SubframeInterface
    int CCSetBinnedSubFrame3(int camera, CCD ccd, int x, int y, int width, int height) override;

    // NoShutterInterface
    int CCHasShutter(bool& hasShutter) override;

    // ModalSettingsDialogInterface
    int initModalSettingsDialog() override { return 0; }
    int execModalSettingsDialog() override;

    // X2GUIEventInterface
    void uiEvent(X2GUIExchangeInterface* exchange, const char* event) override;

    // PixelSizeInterface
    int PixelSize1x1InMicrons(int camera, int ccd, double& x, double& y) override;

    // AddFITSKeyInterface
    int countOfIntegerFields(int& count) override;
    int valueForIntegerField(int index, BasicStringInterface& key, BasicStringInterface& comment,
                             int& value) override;
    int countOfDoubleFields(int& count) override;
    int valueForDoubleField(int index, BasicStringInterface& key, BasicStringInterface& comment,
                            double& value) override;
    int countOfStringFields(int& count) override;
    int valueForStringField(int index, BasicStringInterface& key, BasicStringInterface& comment,
                            BasicStringInterface& value) override;

    // CameraDependentSettingInterface
    int CCGetExtendedSettingName(int camera, CCD ccd, BasicStringInterface& name) override;
    int CCGetExtendedValueCount(int camera, CCD ccd, int& count) override;
    int CCGetExtendedValueName(int camera, CCD ccd, int index, BasicStringInterface& name) override;
    // Sets the gain preset at extendedIndex and then starts as CCStartExposure does. If the camera
    // refuses the gain, no exposure starts; after a start the preset gain stays set, as this call
    // does not put the former one back.
    int CCStartExposureAdditionalArgInterface(int camera, CCD ccd, double seconds, bool antiBlooming,
                                              int pictureType, bool abortWhenGuiding,
                                              int extendedIndex) override;

    int GetVersion() const { return 6; }
    int loadCameraSettings(const std::string& serial);
    // Callers deal with PLUGIN_OK themselves and pass the other wrapper results here.
    static int pluginErrorToTsxError(int result);

    // The result mixes two sources, which execModalSettingsDialog tells apart by sign: a negative
    // one is a camera refusal and costs the link.
    int doVarenstarCAmFeatureConfig();
    void doSettingsCamEvent(X2GUIExchangeInterface* exchange, const char* event);
    void doSelectCamEvent(X2GUIExchangeInterface* exchange, const char* event);

  private:
    // Which of the settings dialog's controls the camera has, as found when it opened.
    struct DialogControls {
        bool gain = false, offset = false, flip = false, usbBandwidth = false, pixelBinMode = false;
        // Red, green, blue, in the order of the table that names their controls.
        bool wb[3] = {false, false, false};
        // May be true while the tick box is disabled, so the box's own state has to be checked
        // too.
        bool monoBin = false;
        bool sensorMode = false;
    };

    bool startAllowed(int pictureType) const;
    // Expects the mutex to be held and the link and picture type to have been checked by the
    // caller.
    int startExposure(double seconds);
    int doSelectCamDialog();
    // Called with the mutex held, as is applySettingsDialog, which must get the same
    // DialogControls this one filled.
    void fillSettingsDialog(X2GUIExchangeInterface& dx, DialogControls& present);
    int applySettingsDialog(X2GUIExchangeInterface& dx, const DialogControls& present);
    int link();
    // Called with the mutex already held when a setting has been refused.
    void unlink();

    // Atomic because isLinked, setLinked and the choice of dialog use it without the mutex. Code
    // that goes on to use the camera after waiting for the mutex has to test it again.
    std::atomic<bool> linked{false};
    // These services are held by unique_ptr and so are deleted with this object; nobody else may
    // delete them.
    std::unique_ptr<TheSkyXFacadeForDriversInterface> facade;
    std::unique_ptr<SleeperInterface> sleeper;
    std::unique_ptr<BasicIniUtilInterface> iniUtil;
    std::unique_ptr<LoggerInterface> logger;
    std::unique_ptr<MutexInterface> mutex;
    std::unique_ptr<TickCountInterface> tickCount;
    int instanceIndex = 0;
    double temperature = -100.0;
    double coolerSetPoint = 0;
    double coolerPower = 0;
    // Written without the mutex just before a dialog runs and read by uiEvent, possibly on another
    // thread.
    std::atomic<int> dialogKind{0};
    CVarenstar camera;
    int cameraIndex = 0;
    // Also the section name under which the settings dialog stores values, so it has to match the
    // camera in use.
    std::string cameraSerial;
    // The selection dialog maps its combo box index straight into this list, so order and content
    // must not change between filling the box and reading it.
    std::vector<_camera_info> cameraList;
    // A single frame started and not yet reported complete or failed.
    bool exposureInFlight = false;
};
