/*
 * Drives one camera as an INDI CCD: what a client sets becomes SDK calls, and what the camera
 * reports becomes property states. The camera is followed by serial number, since its identifier
 * can change when it leaves the bus. Connect() opens it and arms a polling timer; TimerHit() then
 * reports cooling, notices a departure and, while away_ is set, looks for the camera's return.
 * Exposures run on a second timer, from StartExposure() through pollExposure() to readoutFrame(),
 * and exclude streaming. Both cut wanted_, the client's region, out of read_, the region the
 * camera delivers.
 */
#include "VarenstarCcd.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "ImageFormatNames.h"

namespace vrs::indi {

using client::ExactRegion;
using client::ImageFormatNames;

namespace {
const char* const kControlsTab = "Controls";
// A finished frame is noticed at the next poll, so this interval bounds the usual delay between
// the frame being ready and its readout.
constexpr int kExposurePollMs = 100;
constexpr int kReadoutTimeoutMs = 500;
// The SDK's own regulation holds within half a degree; a client may call that reached.
constexpr double kTemperatureTolerance = 0.5;

// Seconds on a clock that does not jump when the system time is set; only differences between two
// readings mean anything.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* formatLabel(_VRSImageFormat f) {
    switch (f) {
        case VRS_RAW8:
            return "Raw 8-bit";
        case VRS_RAW16:
            return "Raw 16-bit";
        case VRS_RGB24:
            return "RGB 24-bit";
        case VRS_MONO8:
            return "Mono 8-bit";
        default:
            return "Unknown";
    }
}

}  // namespace

// The serial number is the identity kept for the driver's whole life, while cameraId_ is replaced
// as the camera comes and goes. strnlen stops at the array's size, so a serial that fills it
// without a terminator is still read within bounds.
VarenstarCcd::VarenstarCcd(const ListedCamera& camera)
    : properties_(camera.properties),
      deviceName_(camera.deviceName),
      serial_(camera.properties.serialNumber,
              strnlen(camera.properties.serialNumber, sizeof camera.properties.serialNumber)),
      cameraId_(camera.properties.cameraID),
      controls_(camera.properties.cameraID) {
    setDeviceName(deviceName_.c_str());
    setVersion(1, 0);
    // Each guide timer fires once, at the end of its pulse; the exposure timer repeats until it is
    // stopped.
    northSouth_.timer.setSingleShot(true);
    eastWest_.timer.setSingleShot(true);
    exposureTimer_.setInterval(kExposurePollMs);
    exposureTimer_.callOnTimeout([this] { pollExposure(); });
}

// While the camera is away the connection does not count as connected, yet the polling timer is
// still armed. Testing away_ as well lets Disconnect() remove that timer before the object is
// gone.
VarenstarCcd::~VarenstarCcd() {
    if (isConnected() || away_) Disconnect();
}

const char* VarenstarCcd::getDefaultName() {
    return "Varenstar CCD";
}

bool VarenstarCcd::initProperties() {
    INDI::CCD::initProperties();

    // Capabilities come from the listed properties, without opening the camera. HasCooler() and
    // HasST4Port() answer from them later on.
    uint32_t cap = CCD_CAN_ABORT | CCD_CAN_BIN | CCD_CAN_SUBFRAME | CCD_HAS_STREAMING | CCD_HAS_DSP;
    if (properties_.hasCooler == VRS_TRUE) cap |= CCD_HAS_COOLER;
    if (properties_.hasST4Port == VRS_TRUE) cap |= CCD_HAS_ST4_PORT;
    if (properties_.isColor == VRS_TRUE) cap |= CCD_HAS_BAYER;
    SetCCDCapability(cap);

    // Colour data other than the raw mosaic (RGB24) is not offered: the INDI clients
    // debayer the raw frames themselves.
    for (const _VRSImageFormat f : properties_.imageFormats) {
        if (f == VRS_FORMAT_END) break;
        if (f == VRS_RGB24) continue;
        // The position in formats_ is the index SetCaptureFormat() receives, so both lists must
        // grow together and skip the same entries. With a camera listing RAW8, RGB24, RAW16, index
        // 1 is RAW16 in both.
        formats_.push_back(f);
        addCaptureFormat({ImageFormatNames::formatName(f), formatLabel(f),
                          static_cast<uint8_t>(f == VRS_RAW16 ? 16 : 8), f == VRS_RAW16});
    }
    if (properties_.isColor == VRS_TRUE) {
        IUSaveText(&BayerT[0], "0");
        IUSaveText(&BayerT[1], "0");
        if (const char* bayer = ImageFormatNames::bayerName(properties_.bayerPattern))
            IUSaveText(&BayerT[2], bayer);
    }

    const char* dev = getDeviceName();
    // The 0 to 1 ranges of gain and offset hold only until a connection, when setupControls() puts
    // in the camera's own limits and values.
    gainNP_[0].fill("GAIN", "Gain", "%.f", 0, 1, 1, 0);
    gainNP_.fill(dev, "CCD_GAIN", "Gain", MAIN_CONTROL_TAB, IP_RW, 60, IPS_IDLE);
    offsetNP_[0].fill("OFFSET", "Offset", "%.f", 0, 1, 1, 0);
    offsetNP_.fill(dev, "CCD_OFFSET", "Offset", MAIN_CONTROL_TAB, IP_RW, 60, IPS_IDLE);
    // The order of these four switches matters: ISNewSwitch() uses the index of the chosen one to
    // pick from the arrays of gains and offsets.
    presetSP_[0].fill("HIGHEST_DR", "Highest dynamic range", ISS_OFF);
    presetSP_[1].fill("HCG", "High conversion gain", ISS_OFF);
    presetSP_[2].fill("UNITY", "Unity gain", ISS_OFF);
    presetSP_[3].fill("LOWEST_RN", "Lowest read noise", ISS_OFF);
    presetSP_.fill(dev, "CCD_GAIN_PRESET", "Gain preset", MAIN_CONTROL_TAB, IP_RW, ISR_ATMOST1, 60, IPS_IDLE);

    coolerSP_[0].fill("COOLER_ON", "On", ISS_OFF);
    coolerSP_[1].fill("COOLER_OFF", "Off", ISS_ON);
    coolerSP_.fill(dev, "CCD_COOLER", "Cooler", MAIN_CONTROL_TAB, IP_RW, ISR_1OFMANY, 0, IPS_IDLE);
    coolerPowerNP_[0].fill("CCD_COOLER_VALUE", "Power (%)", "%.f", 0, 100, 1, 0);
    coolerPowerNP_.fill(dev, "CCD_COOLER_POWER", "Cooler power", MAIN_CONTROL_TAB, IP_RO, 60, IPS_IDLE);
    fanNP_[0].fill("FAN_POWER", "Power (%)", "%.f", 0, 100, 1, 0);
    fanNP_.fill(dev, "CCD_FAN", "Fan", kControlsTab, IP_RW, 60, IPS_IDLE);
    heaterNP_[0].fill("HEATER_POWER", "Power (%)", "%.f", 0, 100, 1, 0);
    heaterNP_.fill(dev, "CCD_LENS_HEATER", "Lens heater", kControlsTab, IP_RW, 60, IPS_IDLE);
    heaterLP_[0].fill("HEATER_ON", "Heating", IPS_IDLE);
    heaterLP_.fill(dev, "CCD_LENS_HEATER_STATE", "Lens heater", kControlsTab, IPS_IDLE);
    bandwidthNP_[0].fill("BANDWIDTH", "Limit (%)", "%.f", 0, 100, 1, 0);
    bandwidthNP_.fill(dev, "CCD_USB_BANDWIDTH", "USB bandwidth", kControlsTab, IP_RW, 60, IPS_IDLE);
    flipSP_[0].fill("FLIP_HORIZONTAL", "Horizontal", ISS_OFF);
    flipSP_[1].fill("FLIP_VERTICAL", "Vertical", ISS_OFF);
    flipSP_.fill(dev, "CCD_FLIP", "Flip", kControlsTab, IP_RW, ISR_NOFMANY, 60, IPS_IDLE);
    // Filled without any switches: setupControls() adds one for each mode the connected camera
    // reports.
    sensorModeSP_.fill(dev, "CCD_SENSOR_MODE", "Sensor mode", kControlsTab, IP_RW, ISR_1OFMANY, 60, IPS_IDLE);
    st4LP_[0].fill("NORTH", "North", IPS_IDLE);
    st4LP_[1].fill("SOUTH", "South", IPS_IDLE);
    st4LP_[2].fill("EAST", "East", IPS_IDLE);
    st4LP_[3].fill("WEST", "West", IPS_IDLE);
    st4LP_.fill(dev, "CCD_ST4_PORT", "ST4 port", GUIDE_CONTROL_TAB, IPS_IDLE);

    SetCCDParams(properties_.maxWidth, properties_.maxHeight, 16, properties_.pixelSize,
                 properties_.pixelSize);
    // Clients are offered every whole number up to the largest bin, though the camera may lack
    // some of them. With bins 1, 2 and 4, a request for 3 passes this range and is refused in
    // UpdateCCDBin().
    int maxBin = 1;
    for (const int b : properties_.bins) maxBin = std::max(maxBin, b);
    PrimaryCCD.setMinMaxStep("CCD_BINNING", "HOR_BIN", 1, maxBin, 1, false);
    PrimaryCCD.setMinMaxStep("CCD_BINNING", "VER_BIN", 1, maxBin, 1, false);

    addAuxControls();
    return true;
}

// The base class goes first, then this driver's own properties are defined or deleted to match the
// connection. What is defined depends on the controls the camera has, which is why this waits for
// a connection.
bool VarenstarCcd::updateProperties() {
    INDI::CCD::updateProperties();
    if (isConnected())
        defineControls();
    else
        deleteControls();
    return true;
}

// A camera without a cooler still reads its sensor's temperature: clients see it, read
// only (INDI's CCD defines the property for cooled cameras alone).
bool VarenstarCcd::reportsTemperature() const {
    return !properties_.hasCooler && controls_.has(VRS_TEMPERATURE);
}

void VarenstarCcd::defineControls() {
    // The property belongs to the base class, which defines it for cooled cameras; here it is
    // defined for the others, and made read only first because permissions reach the client with
    // the definition.
    if (reportsTemperature()) {
        TemperatureNP.p = IP_RO;
        TemperatureNP.s = IPS_IDLE;
        defineProperty(&TemperatureNP);
    }
    if (controls_.has(VRS_GAIN)) {
        defineProperty(gainNP_);
        defineProperty(presetSP_);
    }
    if (controls_.has(VRS_OFFSET)) defineProperty(offsetNP_);
    if (controls_.has(VRS_COOLER_ON)) {
        defineProperty(coolerSP_);
        defineProperty(coolerPowerNP_);
    }
    if (controls_.has(VRS_FAN_POWER_PERC)) defineProperty(fanNP_);
    if (controls_.has(VRS_LENS_HEATER_POWER_PERC)) {
        defineProperty(heaterNP_);
        defineProperty(heaterLP_);
    }
    if (controls_.has(VRS_USB_BANDWIDTH_LIMIT)) defineProperty(bandwidthNP_);
    defineProperty(flipSP_);
    // With no modes reported there are no switches, and a property without elements is not shown.
    if (sensorModeSP_.size() > 0) defineProperty(sensorModeSP_);
    if (HasST4Port()) defineProperty(st4LP_);
}

void VarenstarCcd::deleteControls() {
    // For a cooled camera the base class looks after this property itself. The ones below are
    // deleted by name whether or not defineControls() defined them.
    if (!HasCooler()) deleteProperty(TemperatureNP.name);
    for (const char* name :
         {gainNP_.getName(), presetSP_.getName(), offsetNP_.getName(), coolerSP_.getName(),
          coolerPowerNP_.getName(), fanNP_.getName(), heaterNP_.getName(), heaterLP_.getName(),
          bandwidthNP_.getName(), flipSP_.getName(), sensorModeSP_.getName(), st4LP_.getName()})
        deleteProperty(name);
}

// Always returns false, so that a caller can report and fail in one statement. It does more than
// log: a code that means the camera has gone runs departed() through noteDeparture(), after which
// cameraId_ is -1 and the running work has been stopped. departed() writes its own message, so the
// code is not logged a second time.
bool VarenstarCcd::logFailure(const char* call, _VRSErrorCode rc) {
    if (away_) {
        LOGF_ERROR("%s: camera %s is not on the bus.", call, serial_.c_str());
        return false;
    }
    if (noteDeparture(rc)) return false;
    LOGF_ERROR("%s", CameraControls::describe(call, rc).c_str());
    return false;
}

// Checks that the identifier still leads to the camera with our serial number. The test for a
// negative one covers the -1 that useCamera() is given when the camera is not found.
bool VarenstarCcd::holdsOurCamera(int id) const {
    _VRSCameraProperties p{};
    return id >= 0 && VRSGetCameraPropertiesByID(id, &p) == VRS_OK &&
           serial_ == std::string(p.serialNumber, strnlen(p.serialNumber, sizeof p.serialNumber));
}

// Goes through the cameras by list position, not by identifier, and returns the identifier of the
// one with our serial number, or -1 if none matches. An entry whose properties cannot be read is
// passed over.
int VarenstarCcd::findBySerial() const {
    // Listing again keeps every camera still attached under its identifier; only the
    // ones that left lose theirs, and the ones that came back get new ones.
    const int count = VRSGetCameraCount();
    for (int i = 0; i < count; ++i) {
        _VRSCameraProperties p{};
        if (VRSGetCameraProperties(i, &p) != VRS_OK) continue;
        if (serial_ == std::string(p.serialNumber, strnlen(p.serialNumber, sizeof p.serialNumber)))
            return p.cameraID;
    }
    return -1;
}

// controls_ keeps an identifier of its own. Changing cameraId_ alone would send the settings to
// one camera and the exposures to another, so the two are only changed together here.
void VarenstarCcd::useCamera(int id) {
    cameraId_ = id;
    controls_.setCamera(id);
}

// Opens, initialises and sets format_, in that order. call is set ahead of each step, so that on
// failure it names the step that failed. A failure after the opening closes the camera again,
// which lets Connect() and lookForReturn() simply try again later.
_VRSErrorCode VarenstarCcd::openCamera(const char*& call) {
    call = "VRSOpenCamera";
    if (_VRSErrorCode rc = VRSOpenCamera(cameraId_); rc != VRS_OK) return rc;
    call = "VRSInitCamera";
    if (_VRSErrorCode rc = VRSInitCamera(cameraId_); rc != VRS_OK) {
        VRSCloseCamera(cameraId_);
        return rc;
    }
    call = "VRSSetImageFormat";
    if (_VRSErrorCode rc = VRSSetImageFormat(cameraId_, format_); rc != VRS_OK) {
        VRSCloseCamera(cameraId_);
        return rc;
    }
    PrimaryCCD.setBPP(format_ == VRS_RAW16 ? 16 : 8);
    return VRS_OK;
}

bool VarenstarCcd::Connect() {
    away_ = false;
    // RAW16 is preferred, then the first format offered, then RAW8 if the list is empty.
    format_ = formats_.empty() ? VRS_RAW8 : formats_.front();
    for (const _VRSImageFormat f : formats_)
        if (f == VRS_RAW16) format_ = f;
    // The camera may have left and come back since it was listed: its identifier then
    // names nothing, or another camera.
    if (!holdsOurCamera(cameraId_)) useCamera(findBySerial());
    const char* call = nullptr;
    _VRSErrorCode rc = openCamera(call);
    // The camera can also leave between the check above and the opening. It is looked up and
    // opened once more, and only a second such failure is reported as the camera being absent.
    if (rc == VRS_ERROR_NOT_CONNECTED || rc == VRS_ERROR_INVALID_ID) {
        useCamera(findBySerial());
        rc = openCamera(call);
    }
    if (rc == VRS_ERROR_NOT_CONNECTED || rc == VRS_ERROR_INVALID_ID) {
        LOGF_ERROR("Camera %s is not on the bus.", serial_.c_str());
        return false;
    }
    if (rc != VRS_OK) return logFailure(call, rc);
    setupControls();
    // The whole sensor, unbinned, until a client asks for less.
    PrimaryCCD.setBin(1, 1);
    // Goes after setBin(), because UpdateCCDFrame() divides by the chip's bin. It also fills read_
    // and wanted_ and sizes the frame buffer, which exposures rely on.
    UpdateCCDFrame(0, 0, properties_.maxWidth, properties_.maxHeight);
    pollTimer_ = SetTimer(getCurrentPollingPeriod());
    LOGF_INFO("%s connected: %s, %d x %d pixels.", getDeviceName(), properties_.sensorName,
              properties_.maxWidth, properties_.maxHeight);
    return true;
}

// Whatever could still call the camera, the stream and the timers, is stopped before the camera is
// closed. Clearing away_ ends the search for a camera that had left, so this also serves to give
// up waiting for its return.
bool VarenstarCcd::Disconnect() {
    away_ = false;
    video_.stop();
    exposureTimer_.stop();
    exposing_ = false;
    for (Pulse* p : {&northSouth_, &eastWest_}) p->timer.stop();
    if (pollTimer_ >= 0) RemoveTimer(pollTimer_);
    pollTimer_ = -1;
    _VRSCameraState state = VRS_STATE_CLOSED;
    // state starts as closed, so a camera that does not answer is not asked to stop.
    if (VRSGetCameraState(cameraId_, &state) == VRS_OK && state == VRS_STATE_EXPOSING)
        VRSStopExposure(cameraId_);
    VRSCloseCamera(cameraId_);
    return true;
}

// Copies a control's limits and present value into the property. For whole-number controls only,
// as it reads the integer side of the limits. Without limits it returns false and changes nothing;
// if just the value cannot be read, the old one stays. The caller sends the property to clients.
bool VarenstarCcd::fillNumberFromControl(INDI::PropertyNumber& property, _VRSConfig control) {
    const auto a = controls_.attributes(control);
    if (!a) return false;
    property[0].setMin(double(a->minValue.intValue));
    property[0].setMax(double(a->maxValue.intValue));
    property[0].setStep(1);
    if (const auto v = controls_.getInt(control)) property[0].setValue(double(*v));
    return true;
}

// Brings the properties in line with the open camera: limits, values, flips and sensor modes. It
// runs after the camera is opened, both on connection and on its return, and reads from the camera
// without setting anything on it.
void VarenstarCcd::setupControls() {
    fillNumberFromControl(gainNP_, VRS_GAIN);
    fillNumberFromControl(offsetNP_, VRS_OFFSET);
    fillNumberFromControl(fanNP_, VRS_FAN_POWER_PERC);
    fillNumberFromControl(heaterNP_, VRS_LENS_HEATER_POWER_PERC);
    fillNumberFromControl(bandwidthNP_, VRS_USB_BANDWIDTH_LIMIT);
    // Exposure limits are floating point, unlike the others, so they are read from the other side
    // of the value.
    if (const auto exposure = controls_.attributes(VRS_EXP_SEC))
        PrimaryCCD.setMinMaxStep("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", exposure->minValue.floatValue,
                                 exposure->maxValue.floatValue, 0.001, false);
    if (const auto t = controls_.attributes(VRS_TARGET_TEMP)) {
        TemperatureN[0].min = double(t->minValue.intValue);
        TemperatureN[0].max = double(t->maxValue.intValue);
    }
    if (const auto t = controls_.getDouble(VRS_TEMPERATURE)) TemperatureN[0].value = *t;

    flipSP_[0].setState(ISS_OFF);
    flipSP_[1].setState(ISS_OFF);
    // The camera has a separate control for both flips at once, while the client sees two
    // switches: either report turns the matching switch on, and VRS_FLIP_BOTH turns on both.
    if (controls_.getBool(VRS_FLIP_HORI).value_or(false) || controls_.getBool(VRS_FLIP_BOTH).value_or(false))
        flipSP_[0].setState(ISS_ON);
    if (controls_.getBool(VRS_FLIP_VERT).value_or(false) || controls_.getBool(VRS_FLIP_BOTH).value_or(false))
        flipSP_[1].setState(ISS_ON);

    int modes = 0;
    VRSGetSensorModeCount(cameraId_, &modes);
    // Emptied first, since this runs again when the camera comes back and the modes would
    // otherwise be listed twice. If the count cannot be read it stays 0 and no switch is added.
    sensorModeSP_.resize(0);
    int current = 0;
    VRSGetSensorMode(cameraId_, &current);
    for (int i = 0; i < modes; ++i) {
        _VRSSensorModeInfo info{};
        if (VRSGetSensorModeInfo(cameraId_, i, &info) != VRS_OK) break;
        INDI::WidgetView<ISwitch> mode;
        // The number in the name is the SDK's mode index, and the switches are added in that
        // order, so the index of the switch that is on can be given straight to
        // VRSSetSensorMode().
        const std::string name = "MODE_" + std::to_string(i);
        mode.fill(name.c_str(), info.name, i == current ? ISS_ON : ISS_OFF);
        sensorModeSP_.push(std::move(mode));
    }
}

// Room for the region the camera reads; the client's region is cut out of it in place.
void VarenstarCcd::updateFrameBuffer() {
    // The size follows from read_ and format_, so this must run after either of them changes: a
    // frame of 1000 x 800 pixels at two bytes each needs 1,600,000 bytes.
    PrimaryCCD.setFrameBufferSize(read_.width * read_.height * ImageFormatNames::bytesPerPixel(format_));
}

bool VarenstarCcd::refuseWhileStreaming(const char* what) {
    LOGF_ERROR("Stop the video stream before changing the %s.", what);
    return false;
}

// Takes the frame in unbinned sensor pixels and turns it into whole binned ones, rounding down. At
// bin 2, X 101 and WIDTH 205 become column 50 and 102 columns, published as X 100 and WIDTH 204.
// wanted_, read_ and the published frame change only once the camera has accepted the region, so
// after a refusal they still describe the previous one.
bool VarenstarCcd::UpdateCCDFrame(int x, int y, int w, int h) {
    if (video_.running()) return refuseWhileStreaming("frame");
    const int bin = std::max(1, PrimaryCCD.getBinX());
    const int maxW = properties_.maxWidth, maxH = properties_.maxHeight;
    // Written as x > maxW - w, not x + w > maxW, so that huge values from a client cannot overflow
    // the sum.
    if (x < 0 || y < 0 || w < 1 || h < 1 || x > maxW - w || y > maxH - h) {
        LOGF_ERROR(
            "The frame %d,%d %dx%d lies beyond the sensor: X from 0 and WIDTH up to %d, Y from 0 and "
            "HEIGHT up to %d, X + WIDTH at most %d and Y + HEIGHT at most %d.",
            x, y, w, h, maxW, maxH, maxW, maxH);
        return false;
    }
    // The camera reads the smallest region it can that holds the frame, and each frame
    // is cut to the client's: CCD_FRAME names the pixels handed over, in whole binned
    // pixels.
    client::Region wanted{x / bin, y / bin, std::max(1, w / bin), std::max(1, h / bin)};
    auto p = ExactRegion::program(cameraId_, wanted, maxW / bin, maxH / bin);
    // The origin is pulled in first, then the size is cut to what remains, at least one pixel.
    // With a reach of 1496 columns, a frame of 100 from column 1400 keeps 96, and one that starts
    // at 1500 becomes the single column 1495. The result is then programmed a second time.
    if (p.outcome == ExactRegion::Outcome::BeyondSensor && p.bounds.width > 0 && p.bounds.height > 0) {
        // On the sensor, but the last binned columns or rows of it are out of the
        // camera's reach at this bin: the frame ends where the camera's reach does.
        wanted.x = std::min(wanted.x, p.bounds.width - 1);
        wanted.y = std::min(wanted.y, p.bounds.height - 1);
        wanted.width = std::min(wanted.width, p.bounds.width - wanted.x);
        wanted.height = std::min(wanted.height, p.bounds.height - wanted.y);
        p = ExactRegion::program(cameraId_, wanted, maxW / bin, maxH / bin);
    }
    if (p.outcome != ExactRegion::Outcome::Ok) {
        if (p.outcome == ExactRegion::Outcome::CameraFailed) return logFailure("VRSSetImageSize", p.failure);
        LOGF_ERROR("The camera cannot read the frame %d,%d %dx%d at bin %d.", x, y, w, h, bin);
        return false;
    }
    wanted_ = wanted;
    read_ = p.read;
    PrimaryCCD.setFrame(wanted.x * bin, wanted.y * bin, wanted.width * bin, wanted.height * bin);
    // The stream counts binned pixels, the size of the frames actually delivered, whereas
    // CCD_FRAME above is given in sensor pixels.
    if (Streamer) Streamer->setSize(wanted.width, wanted.height);
    updateFrameBuffer();
    return true;
}

// Changes the bin while keeping the same area of the sensor: the frame is held in unbinned pixels,
// and UpdateCCDFrame() works out the binned region again from it. The camera and the chip must
// both have the new bin before that call, since the region is computed and programmed in its
// pixels.
bool VarenstarCcd::UpdateCCDBin(int hor, int ver) {
    if (video_.running()) return refuseWhileStreaming("binning");
    if (hor != ver) {
        LOG_ERROR("The camera bins both axes alike.");
        return false;
    }
    int maxBin = 1;
    bool listed = false;
    for (const int b : properties_.bins) {
        maxBin = std::max(maxBin, b);
        listed = listed || b == hor;
    }
    if (!listed) {
        LOGF_ERROR("Binning %d is not one of this camera's: it bins from 1 to %d.", hor, maxBin);
        return false;
    }
    if (_VRSErrorCode rc = VRSSetImageBin(cameraId_, hor); rc != VRS_OK)
        return logFailure("VRSSetImageBin", rc);
    PrimaryCCD.setBin(hor, ver);
    return UpdateCCDFrame(PrimaryCCD.getSubX(), PrimaryCCD.getSubY(), PrimaryCCD.getSubW(),
                          PrimaryCCD.getSubH());
}

bool VarenstarCcd::SetCaptureFormat(uint8_t index) {
    if (index >= formats_.size()) return false;
    if (!isConnected()) return true;  // applied on connection
    if (video_.running()) return refuseWhileStreaming("capture format");
    const _VRSImageFormat f = formats_[index];
    if (_VRSErrorCode rc = VRSSetImageFormat(cameraId_, f); rc != VRS_OK)
        return logFailure("VRSSetImageFormat", rc);
    format_ = f;
    PrimaryCCD.setBPP(f == VRS_RAW16 ? 16 : 8);
    // The bytes per pixel may have changed, and a buffer sized for 8-bit data would be too small
    // for a 16-bit frame.
    updateFrameBuffer();
    return true;
}

bool VarenstarCcd::StartExposure(float duration) {
    if (video_.running()) {
        LOG_ERROR("Stop the video stream before an exposure.");
        return false;
    }
    if (exposing_) {
        LOG_ERROR("An exposure is already running.");
        return false;
    }
    // INDI hands the length over in single precision (0.01 arrives as 0.0099999998):
    // the camera counts whole microseconds, and gets the nearest.
    const double seconds = std::round(double(duration) * 1e6) / 1e6;
    if (_VRSErrorCode rc = controls_.setDouble(VRS_EXP_SEC, seconds); rc != VRS_OK)
        return logFailure("VRSSetConfig(Exp)", rc);
    // Read back as the exposure starts: the header tells what the frame was taken with.
    FrameRecord::Setup setup;
    setup.bin = std::max(1, PrimaryCCD.getBinX());
    setup.read = read_;
    setup.wanted = wanted_;
    setup.flipH = flipSP_[0].getState() == ISS_ON;
    setup.flipV = flipSP_[1].getState() == ISS_ON;
    setup.rawFormat = format_ == VRS_RAW8 || format_ == VRS_RAW16;
    setup.colour = properties_.isColor == VRS_TRUE;
    setup.cooler = HasCooler();
    // Has to sit between setting the length and starting the capture, so that the length read back
    // is the new one. readoutFrame() later takes its regions and flips from this record.
    record_.take(cameraId_, controls_, setup);
    publishPattern(record_);
    if (_VRSErrorCode rc = VRSStartExposure(cameraId_, VRS_TRUE); rc != VRS_OK)
        return logFailure("VRSStartExposure", rc);
    // The countdown runs on the length the camera says it uses, and on the requested one only if
    // that could not be read.
    exposureSeconds_ = record_.exposureSeconds().value_or(seconds);
    PrimaryCCD.setExposureDuration(exposureSeconds_);
    exposureClock_.start();
    exposing_ = true;
    exposureTimer_.start();
    return true;
}

bool VarenstarCcd::StartStreaming() {
    if (exposing_) {
        LOG_ERROR("An exposure is running.");
        return false;
    }
    if (_VRSErrorCode rc = controls_.setDouble(VRS_EXP_SEC, Streamer->getTargetExposure()); rc != VRS_OK)
        return logFailure("VRSSetConfig(Exp)", rc);
    // The chip holds the frame in sensor pixels; the stream needs its size in binned ones.
    const int w = PrimaryCCD.getSubW() / PrimaryCCD.getBinX();
    const int h = PrimaryCCD.getSubH() / PrimaryCCD.getBinY();
    const bool raw = format_ == VRS_RAW8 || format_ == VRS_RAW16;
    // Stays mono for a mono sensor, for formats that are not raw, and for a pattern the switch
    // does not name.
    INDI_PIXEL_FORMAT pixels = INDI_MONO;
    if (raw && properties_.isColor == VRS_TRUE) {
        switch (properties_.bayerPattern) {
            case VRS_BAYER_RG:
                pixels = INDI_BAYER_RGGB;
                break;
            case VRS_BAYER_BG:
                pixels = INDI_BAYER_BGGR;
                break;
            case VRS_BAYER_GR:
                pixels = INDI_BAYER_GRBG;
                break;
            case VRS_BAYER_GB:
                pixels = INDI_BAYER_GBRG;
                break;
            default:
                break;
        }
    }
    Streamer->setPixelFormat(pixels, format_ == VRS_RAW16 ? 16 : 8);
    Streamer->setSize(w, h);
    // Frames of the region the camera reads, cut to the client's on the pump's thread;
    // neither region changes while the stream runs.
    const int pixelBytes = ImageFormatNames::bytesPerPixel(format_);
    // Local copies for the lambda below: it runs on another thread and so does not touch the
    // members or the flip switches.
    const client::Region read = read_, wanted = wanted_;
    const bool flipH = flipSP_[0].getState() == ISS_ON, flipV = flipSP_[1].getState() == ISS_ON;
    // The factors are widened before they are multiplied, so the byte count is not limited to the
    // range of int.
    const _VRSErrorCode rc = video_.start(
        cameraId_, size_t(read.width) * size_t(read.height) * size_t(pixelBytes),
        [this, read, wanted, pixelBytes, flipH, flipV, cut = std::vector<uint8_t>()](const uint8_t* frame,
                                                                                     size_t bytes) mutable {
            // With nothing to cut, the frame is passed on without a copy.
            if (read == wanted) {
                Streamer->newFrame(frame, uint32_t(bytes));
                return;
            }
            // crop() works in place and the delivered frame is const, so it is cut in a copy. The
            // vector lives in the lambda and keeps its capacity, which spares an allocation for
            // each frame.
            cut.assign(frame, frame + bytes);
            ExactRegion::crop(cut.data(), read, wanted, pixelBytes, flipH, flipV);
            Streamer->newFrame(cut.data(),
                               uint32_t(size_t(wanted.width) * size_t(wanted.height) * size_t(pixelBytes)));
        });
    if (rc != VRS_OK) return logFailure("VRSStartExposure", rc);
    return true;
}

bool VarenstarCcd::StopStreaming() {
    video_.stop();
    return true;
}

// The timer and the flag go first, so that no poll takes the aborted capture for one that failed.
bool VarenstarCcd::AbortExposure() {
    exposureTimer_.stop();
    exposing_ = false;
    if (_VRSErrorCode rc = VRSStopExposure(cameraId_); rc != VRS_OK) return logFailure("VRSStopExposure", rc);
    return true;
}

// Runs on each tick of exposureTimer_ and ends in one of three ways: the frame is ready and read
// out, the camera returns an error, or the capture has stopped without a frame. Otherwise it just
// updates the time left and waits for the next tick.
void VarenstarCcd::pollExposure() {
    if (!exposing_) return;
    // Held at zero, because the frame becomes ready some time after the exposure ends: for 2 s,
    // the poll at 500 ms shows 1.5 and one at 2100 ms shows 0.
    const double left = std::max(0.0, exposureSeconds_ - exposureClock_.elapsed() / 1000.0);
    PrimaryCCD.setExposureLeft(left);
    _VRSBool ready = VRS_FALSE;
    if (_VRSErrorCode rc = VRSImageReady(cameraId_, &ready); rc != VRS_OK) {
        exposureTimer_.stop();
        // Cleared ahead of logFailure(), which may run departed(): that fails the exposure itself
        // while exposing_ is set, and the client would be told twice.
        exposing_ = false;
        logFailure("VRSImageReady", rc);
        PrimaryCCD.setExposureFailed();
        return;
    }
    if (ready == VRS_TRUE) {
        readoutFrame();
        return;
    }
    // A capture that ended without a frame has failed; the camera will not send one.
    _VRSCameraState state = VRS_STATE_EXPOSING;
    // Readiness is asked again after the state, since the frame can arrive between the first
    // question and the state changing. Without the second look a good frame would be reported as
    // failed; with it, the next tick reads the frame out.
    if (VRSGetCameraState(cameraId_, &state) == VRS_OK && state != VRS_STATE_EXPOSING &&
        VRSImageReady(cameraId_, &ready) == VRS_OK && ready != VRS_TRUE) {
        exposureTimer_.stop();
        exposing_ = false;
        LOG_ERROR("The exposure ended without a frame.");
        PrimaryCCD.setExposureFailed();
    }
}

// Fetches the whole region the camera read into the chip's buffer, cuts it to the client's region
// there, and only then reports completion, as ExposureComplete() hands on what the buffer holds.
void VarenstarCcd::readoutFrame() {
    exposureTimer_.stop();
    exposing_ = false;
    const long size = PrimaryCCD.getFrameBufferSize();
    _VRSErrorCode rc = VRSGetImageData(cameraId_, PrimaryCCD.getFrameBuffer(), size, kReadoutTimeoutMs);
    // Comes before the result is examined, so the capture is ended whether or not the data
    // arrived.
    VRSStopExposure(cameraId_);
    if (rc != VRS_OK) {
        logFailure("VRSGetImageData", rc);
        PrimaryCCD.setExposureFailed();
        return;
    }
    // After the pipeline, flips included: CCD_FRAME names sensor pixels.
    const FrameRecord::Setup& taken = record_.setup();
    // The regions and flips are those recorded at the start: the flip switches may have been
    // changed by the client since, and the cut has to match this frame.
    ExactRegion::crop(PrimaryCCD.getFrameBuffer(), taken.read, taken.wanted,
                      ImageFormatNames::bytesPerPixel(format_), taken.flipH, taken.flipV);
    PrimaryCCD.setExposureLeft(0);
    ExposureComplete(&PrimaryCCD);
}

// An INDI timer fires once, so each path that should go on polling arms it again. The path for a
// closed connection does not, and Connect() starts the polling afresh.
void VarenstarCcd::TimerHit() {
    // A connection in Alert does not count as connected: the camera's return is looked for all the same.
    if (away_) {
        lookForReturn();
        pollTimer_ = SetTimer(getCurrentPollingPeriod());
        return;
    }
    if (!isConnected()) return;
    _VRSCameraState state = VRS_STATE_CLOSED;
    // The state itself is not used: the call is there for its return code, which shows whether the
    // camera still answers.
    if (noteDeparture(VRSGetCameraState(cameraId_, &state))) {
        pollTimer_ = SetTimer(getCurrentPollingPeriod());
        return;
    }
    if (const _VRSErrorCode rc = video_.endedWith(); rc != VRS_OK && Streamer->isStreaming()) {
        // The stream ended under the pump: show it stopped.
        if (noteDeparture(rc)) {
            // The departure has been dealt with by now; the timer goes on so that the next tick
            // can look for the camera's return.
            pollTimer_ = SetTimer(getCurrentPollingPeriod());
            return;
        }
        logFailure("VRSGetImageData", rc);
        Streamer->setStream(false);
    }
    pollStatus();
    pollTimer_ = SetTimer(getCurrentPollingPeriod());
}

// Compares what the camera reports with what clients were last told, and sends a property only
// when it differs, so that a steady camera causes no traffic.
void VarenstarCcd::pollStatus() {
    if (const auto t = controls_.getDouble(VRS_TEMPERATURE)) {
        // Clients start cooled sequences on CCD_TEMPERATURE turning Ok, so the state
        // follows the sensor in and out of the band around the set point; a set point
        // the cooler cannot reach turns it Alert, once, with the reason.
        IPState state = TemperatureNP.s;
        if (HasCooler()) {
            const auto on = controls_.getBool(VRS_COOLER_ON);
            const auto target = controls_.getInt(VRS_TARGET_TEMP);
            const auto power = controls_.getInt(VRS_COOL_POWER_PERC);
            // With the cooler off there is no set point to judge by: the state is Idle and the
            // tracker is dropped, so that switching on again starts a new window.
            if (on && !*on) {
                state = IPS_IDLE;
                reach_.reset();
                setPointOutOfReach_ = false;
            } else if (on && target) {
                state = std::fabs(*t - double(*target)) <= kTemperatureTolerance ? IPS_OK : IPS_BUSY;
                // The same rule as `vrs cool`: at the drive's ceiling for a whole window
                // without cooling by much.
                if (!reach_ || reachTarget_ != int(*target)) {
                    // A new target needs a new tracker, since the time spent at full power counted
                    // towards the old one. This also catches a target that the camera reports
                    // differently from the last poll.
                    const auto full = controls_.attributes(VRS_COOL_POWER_PERC);
                    const int fullPower =
                        full && full->maxValue.intValue > 0 ? int(full->maxValue.intValue) : 100;
                    // The goal given to the tracker is the warm edge of the accepted band: for a
                    // target of -10 the band runs from -10.5 to -9.5, and the goal is -9.5. If the
                    // camera gives no usable maximum, full power is taken to be 100.
                    reach_.emplace(double(*target) + kTemperatureTolerance,
                                   fullPower - client::ReachTracker::kRegulationStep,
                                   client::ReachTracker::kStallSeconds, client::ReachTracker::kStallFall);
                    reachTarget_ = int(*target);
                    reachStart_ = steadySeconds();
                }
                // Times are counted from the tracker's creation. A reading without a power value
                // is left out, as it cannot tell whether the cooler was at its limit.
                if (power) reach_->add(steadySeconds() - reachStart_, *t, int(*power));
                const bool outOfReach = state == IPS_BUSY && reach_->outOfReach();
                if (outOfReach) {
                    state = IPS_ALERT;
                    // The flag from the previous poll keeps the warning to one per stretch out of
                    // reach; it is updated just below, so a later stretch warns again.
                    if (!setPointOutOfReach_)
                        LOGF_WARN("The cooler cannot reach %d C: at full power the sensor stays at %.1f C.",
                                  int(*target), *t);
                }
                setPointOutOfReach_ = outOfReach;
            }
        }
        // Measured against the value last sent, not the last one read, so that a slow drift still
        // gets through: after -9.50, a reading of -9.46 is held back and -9.44 is sent. A change
        // of state is sent at once.
        if (std::fabs(*t - TemperatureN[0].value) >= 0.05 || state != TemperatureNP.s) {
            TemperatureN[0].value = *t;
            TemperatureNP.s = state;
            if (HasCooler() || reportsTemperature()) IDSetNumber(&TemperatureNP, nullptr);
        }
    }
    if (controls_.has(VRS_COOL_POWER_PERC)) {
        const auto power = controls_.getInt(VRS_COOL_POWER_PERC);
        const auto on = controls_.getBool(VRS_COOLER_ON);
        if (power && double(*power) != coolerPowerNP_[0].getValue()) {
            coolerPowerNP_[0].setValue(double(*power));
            coolerPowerNP_.setState(*power > 0 ? IPS_BUSY : IPS_IDLE);
            coolerPowerNP_.apply();
        }
        // The switch follows the camera, so a cooler that turned off by itself is not left showing
        // as on.
        if (on && (*on != (coolerSP_[0].getState() == ISS_ON))) {
            coolerSP_[0].setState(*on ? ISS_ON : ISS_OFF);
            coolerSP_[1].setState(*on ? ISS_OFF : ISS_ON);
            coolerSP_.setState(*on ? IPS_BUSY : IPS_IDLE);
            coolerSP_.apply();
        }
    }
    if (controls_.has(VRS_LENS_HEATER)) {
        const IPState heating = controls_.getBool(VRS_LENS_HEATER).value_or(false) ? IPS_OK : IPS_IDLE;
        if (heating != heaterLP_[0].getState()) {
            heaterLP_[0].setState(heating);
            heaterLP_.apply();
        }
    }
}

// Answers as the base class expects: -1 for failure, 0 while the sensor is on its way, 1 if it is
// already within tolerance. pollStatus() moves the state on from there.
int VarenstarCcd::SetTemperature(double temperature) {
    if (!HasCooler()) {
        LOG_ERROR("This camera has no cooler: its temperature can be read, not set.");
        return -1;
    }
    // Starts the watch again even if the target is the same as before, so the client gets a full
    // new window and, if need be, a new warning.
    reach_.reset();
    setPointOutOfReach_ = false;
    setPoint_ = temperature;
    // The camera takes whole degrees, so -10.4 is sent as -10; setPoint_ keeps the value as asked,
    // for restore().
    if (_VRSErrorCode rc = controls_.setInt(VRS_TARGET_TEMP, std::lround(temperature)); rc != VRS_OK) {
        logFailure("VRSSetConfig(TargetTemp)", rc);
        return -1;
    }
    // The target goes first, so that a cooler being switched on does not start towards the old
    // one.
    if (_VRSErrorCode rc = controls_.setBool(VRS_COOLER_ON, true); rc != VRS_OK) {
        logFailure("VRSSetConfig(CoolerOn)", rc);
        return -1;
    }
    coolerSP_[0].setState(ISS_ON);
    coolerSP_[1].setState(ISS_OFF);
    coolerSP_.setState(IPS_BUSY);
    coolerSP_.apply();
    return std::fabs(TemperatureN[0].value - temperature) <= kTemperatureTolerance ? 1 : 0;
}

void VarenstarCcd::refreshSt4() {
    const _VRSConfig order[4] = {VRS_GUIDE_NORTH, VRS_GUIDE_SOUTH, VRS_GUIDE_EAST, VRS_GUIDE_WEST};
    // What the camera reports its outputs to be, not what was asked of it.
    for (int i = 0; i < 4; ++i)
        st4LP_[i].setState(controls_.getBool(order[i]).value_or(false) ? IPS_OK : IPS_IDLE);
    st4LP_.apply();
}

// Switches one guide output on and leaves the axis timer to switch it off, so the call returns at
// once with Busy. Both the running direction and the opposite one are turned off first, which
// keeps the two outputs of an axis from being on together. A length of 0 therefore just stops the
// axis.
IPState VarenstarCcd::pulse(Pulse& axis, _VRSConfig direction, _VRSConfig opposite, uint32_t ms,
                            INDI_EQ_AXIS eqAxis) {
    // A new pulse on an axis replaces the one running on it.
    axis.timer.stop();
    controls_.setBool(axis.running, false);
    controls_.setBool(opposite, false);
    if (ms == 0) {
        refreshSt4();
        return IPS_OK;
    }
    if (_VRSErrorCode rc = controls_.setBool(direction, true); rc != VRS_OK) {
        logFailure("VRSSetConfig(Guide)", rc);
        return IPS_ALERT;
    }
    // Remembered for the timer below and for the next pulse, both of which turn off whatever is
    // recorded here.
    axis.running = direction;
    refreshSt4();
    // The axis is captured by reference, so it must outlive the timer: the callers pass
    // northSouth_ or eastWest_, members of this object. GuideComplete() gives the client the end
    // that the Busy result promised.
    axis.timer.callOnTimeout([this, &axis, eqAxis] {
        controls_.setBool(axis.running, false);
        refreshSt4();
        GuideComplete(eqAxis);
    });
    axis.timer.start(int(ms));
    return IPS_BUSY;
}

IPState VarenstarCcd::GuideNorth(uint32_t ms) {
    return pulse(northSouth_, VRS_GUIDE_NORTH, VRS_GUIDE_SOUTH, ms, AXIS_DE);
}
IPState VarenstarCcd::GuideSouth(uint32_t ms) {
    return pulse(northSouth_, VRS_GUIDE_SOUTH, VRS_GUIDE_NORTH, ms, AXIS_DE);
}
IPState VarenstarCcd::GuideEast(uint32_t ms) {
    return pulse(eastWest_, VRS_GUIDE_EAST, VRS_GUIDE_WEST, ms, AXIS_RA);
}
IPState VarenstarCcd::GuideWest(uint32_t ms) {
    return pulse(eastWest_, VRS_GUIDE_WEST, VRS_GUIDE_EAST, ms, AXIS_RA);
}

// The camera takes the flip as one of four controls, so the two switches are combined before they
// are sent. With both off, VRS_FLIP_NONE is set to true, which is how a flip is taken back.
bool VarenstarCcd::applyFlip() {
    const bool h = flipSP_[0].getState() == ISS_ON;
    const bool v = flipSP_[1].getState() == ISS_ON;
    const _VRSConfig flip = h && v ? VRS_FLIP_BOTH : h ? VRS_FLIP_HORI : v ? VRS_FLIP_VERT : VRS_FLIP_NONE;
    if (_VRSErrorCode rc = controls_.setBool(flip, true); rc != VRS_OK)
        return logFailure("VRSSetConfig(Flip)", rc);
    return true;
}

// Shared by the whole-number controls. The property takes the client's value first, is rounded for
// the camera, and goes back to the earlier value with Alert if the camera refuses. On success the
// camera is read again: if 505 was asked and 500 kept, the client sees 500.
bool VarenstarCcd::setIntFromProperty(INDI::PropertyNumber& property, _VRSConfig control, double values[],
                                      char* names[], int n) {
    const double before = property[0].getValue();
    property.update(values, names, n);
    if (_VRSErrorCode rc = controls_.setInt(control, std::llround(property[0].getValue())); rc != VRS_OK) {
        property[0].setValue(before);
        property.setState(IPS_ALERT);
        property.apply();
        return logFailure("VRSSetConfig", rc);
    }
    // The camera clamps; show what it kept.
    if (const auto v = controls_.getInt(control)) property[0].setValue(double(*v));
    property.setState(IPS_OK);
    property.apply();
    return true;
}

bool VarenstarCcd::ISNewNumber(const char* dev, const char* name, double values[], char* names[], int n) {
    if (dev != nullptr && strcmp(dev, getDeviceName()) == 0) {
        if (strcmp(name, "CCD_FRAME") == 0) {
            // INDI's CCD publishes the frame as asked once UpdateCCDFrame accepts it; the
            // frame handed over is in whole binned pixels, and that is what it says.
            const bool accepted = INDI::CCD::ISNewNumber(dev, name, values, names, n);
            const int bin = std::max(1, PrimaryCCD.getBinX());
            // wanted_ was set by UpdateCCDFrame() within the base call, so this has to follow it.
            if (accepted)
                PrimaryCCD.setFrame(wanted_.x * bin, wanted_.y * bin, wanted_.width * bin,
                                    wanted_.height * bin);
            return accepted;
        }
        if (gainNP_.isNameMatch(name)) return setIntFromProperty(gainNP_, VRS_GAIN, values, names, n);
        if (offsetNP_.isNameMatch(name)) return setIntFromProperty(offsetNP_, VRS_OFFSET, values, names, n);
        if (fanNP_.isNameMatch(name)) return setIntFromProperty(fanNP_, VRS_FAN_POWER_PERC, values, names, n);
        if (heaterNP_.isNameMatch(name))
            return setIntFromProperty(heaterNP_, VRS_LENS_HEATER_POWER_PERC, values, names, n);
        if (bandwidthNP_.isNameMatch(name))
            return setIntFromProperty(bandwidthNP_, VRS_USB_BANDWIDTH_LIMIT, values, names, n);
    }
    // Other properties, such as the exposure and the temperature, go to the base class, which
    // calls back into StartExposure() and SetTemperature().
    return INDI::CCD::ISNewNumber(dev, name, values, names, n);
}

bool VarenstarCcd::ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[], int n) {
    if (dev != nullptr && strcmp(dev, getDeviceName()) == 0) {
        if (coolerSP_.isNameMatch(name)) {
            coolerSP_.update(states, names, n);
            const bool on = coolerSP_[0].getState() == ISS_ON;
            if (_VRSErrorCode rc = controls_.setBool(VRS_COOLER_ON, on); rc != VRS_OK) {
                coolerSP_.setState(IPS_ALERT);
                coolerSP_.apply();
                return logFailure("VRSSetConfig(CoolerOn)", rc);
            }
            coolerSP_.setState(on ? IPS_BUSY : IPS_IDLE);
            coolerSP_.apply();
            return true;
        }
        if (presetSP_.isNameMatch(name)) {
            presetSP_.update(states, names, n);
            const int chosen = presetSP_.findOnSwitchIndex();
            // A preset is an action, not a lasting state: its switch goes off again and the result
            // shows in the gain and offset properties.
            presetSP_.reset();
            int gains[4] = {}, offsets[4] = {};
            VRSGetGainsAndOffsets(cameraId_, &gains[0], &gains[1], &gains[2], &gains[3], &offsets[0],
                                  &offsets[1], &offsets[2], &offsets[3]);
            if (chosen < 0) {
                presetSP_.setState(IPS_IDLE);
                presetSP_.apply();
                return true;
            }
            _VRSErrorCode rc = controls_.setInt(VRS_GAIN, gains[chosen]);
            // The offset is written only if the gain was accepted. Both properties are then read
            // from the camera, so that they show what it holds even after a partial failure.
            if (rc == VRS_OK && controls_.has(VRS_OFFSET)) rc = controls_.setInt(VRS_OFFSET, offsets[chosen]);
            fillNumberFromControl(gainNP_, VRS_GAIN);
            fillNumberFromControl(offsetNP_, VRS_OFFSET);
            gainNP_.apply();
            offsetNP_.apply();
            presetSP_.setState(rc == VRS_OK ? IPS_OK : IPS_ALERT);
            presetSP_.apply();
            return rc == VRS_OK || logFailure("VRSSetConfig(preset)", rc);
        }
        if (flipSP_.isNameMatch(name)) {
            flipSP_.update(states, names, n);
            const bool ok = applyFlip();
            flipSP_.setState(ok ? IPS_OK : IPS_ALERT);
            flipSP_.apply();
            return ok;
        }
        if (sensorModeSP_.isNameMatch(name)) {
            // Noted before update() overwrites the switches, so that a refused change can show the
            // former mode again.
            const int before = sensorModeSP_.findOnSwitchIndex();
            sensorModeSP_.update(states, names, n);
            const int chosen = sensorModeSP_.findOnSwitchIndex();
            if (_VRSErrorCode rc = VRSSetSensorMode(cameraId_, chosen); rc != VRS_OK) {
                sensorModeSP_.reset();
                if (before >= 0) sensorModeSP_[before].setState(ISS_ON);
                sensorModeSP_.setState(IPS_ALERT);
                sensorModeSP_.apply();
                return logFailure("VRSSetSensorMode", rc);
            }
            sensorModeSP_.setState(IPS_OK);
            sensorModeSP_.apply();
            return true;
        }
    }
    return INDI::CCD::ISNewSwitch(dev, name, states, names, n);
}

void VarenstarCcd::publishPattern(const FrameRecord& record) {
    if (properties_.isColor != VRS_TRUE) return;
    // The pattern of the frame's own first pixel, offsets folded in; none for data that
    // no longer has a mosaic (binned to grey).
    IUSaveText(&BayerT[0], "0");
    IUSaveText(&BayerT[1], "0");
    IUSaveText(&BayerT[2], record.bayerPattern().value_or("").c_str());
    IDSetText(&BayerTP, nullptr);
}

// The base class writes its keys first, and the calls after it replace those of the same name.
// status is passed through all of them, so after a first CFITSIO failure the remaining writes do
// nothing.
void VarenstarCcd::addFITSKeywords(INDI::CCDChip* targetChip) {
    INDI::CCD::addFITSKeywords(targetChip);
    fitsfile* fptr = *targetChip->fitsFilePointer();
    int status = 0;
    record_.write(fptr, status);
    const bool h = flipSP_[0].getState() == ISS_ON, v = flipSP_[1].getState() == ISS_ON;
    char flip[16];
    strcpy(flip, h && v ? "BOTH" : h ? "HORIZONTAL" : v ? "VERTICAL" : "NONE");
    fits_update_key_s(fptr, TSTRING, "FLIP", flip, "Flip applied by the camera", &status);
    if (const auto* mode = sensorModeSP_.findOnSwitch()) {
        char text[64];
        snprintf(text, sizeof text, "%s", mode->getLabel());
        fits_update_key_s(fptr, TSTRING, "SENSMODE", text, "Sensor readout mode", &status);
    }
    char serial[72];
    snprintf(serial, sizeof serial, "%s", properties_.serialNumber);
    fits_update_key_s(fptr, TSTRING, "CAMSER", serial, "Camera serial number", &status);
}

// Tells a camera that has gone from an ordinary failure, and returns true once it has handled the
// departure. Outside a live connection it always returns false, so Connect() and restore() see
// these codes as plain failures.
bool VarenstarCcd::noteDeparture(_VRSErrorCode rc) {
    if (!isConnected()) return false;
    if (rc != VRS_ERROR_NOT_CONNECTED && rc != VRS_ERROR_INVALID_ID) return false;
    departed();
    return true;
}

void VarenstarCcd::departed() {
    if (away_) return;
    // Set ahead of the work below, so that a failure reported from within it cannot start the
    // departure over again.
    away_ = true;
    LOGF_ERROR("Camera %s left the bus.", serial_.c_str());
    // Kept as the client last had them, for the camera's return.
    kept_ = {};
    kept_.coolerOn = coolerSP_[0].getState() == ISS_ON;
    kept_.setPoint = setPoint_;
    // The camera is gone: what it offers is no longer asked, the properties say it.
    kept_.gain = gainNP_[0].getValue();
    kept_.offset = offsetNP_[0].getValue();
    kept_.x = PrimaryCCD.getSubX();
    kept_.y = PrimaryCCD.getSubY();
    kept_.width = PrimaryCCD.getSubW();
    kept_.height = PrimaryCCD.getSubH();
    kept_.bin = PrimaryCCD.getBinX();

    // Whatever was under way has failed: it shows so, until the client asks again.
    std::vector<std::string> busy;
    // Collected before anything is stopped, because stopping changes these states and the
    // properties would no longer be recognised as having been busy. A running cooler is among
    // them: its switch is Busy while it is on.
    for (auto property : getProperties())
        if (property.getState() == IPS_BUSY) busy.emplace_back(property.getName());
    video_.stop();
    if (Streamer->isStreaming()) Streamer->setStream(false);
    exposureTimer_.stop();
    if (exposing_) PrimaryCCD.setExposureFailed();
    exposing_ = false;
    for (Pulse* p : {&northSouth_, &eastWest_}) p->timer.stop();
    for (const std::string& name : busy) {
        auto property = getProperty(name.c_str());
        if (!property.isValid()) continue;
        property.setState(IPS_ALERT);
        property.apply();
    }
    auto connection = getSwitch("CONNECTION");
    connection.setState(IPS_ALERT);
    connection.apply();
    // Last, after the stream and the timers have been stopped, since they use the camera.
    VRSCloseCamera(cameraId_);
    // The identifier may go to another camera at the next listing.
    useCamera(-1);
}

// One attempt for each polling tick while the camera is away. It opens the camera under its new
// identifier, puts the kept settings back and only then shows the connection as Ok, so a client
// does not see a connected camera with the wrong frame or gain.
void VarenstarCcd::lookForReturn() {
    const int id = findBySerial();
    if (id < 0) return;
    useCamera(id);
    const char* call = nullptr;
    if (const _VRSErrorCode rc = openCamera(call); rc != VRS_OK) {
        // Not yet ready, or gone again: the next poll tries once more.
        useCamera(-1);
        return;
    }
    // Cleared before restore(), as logFailure() would otherwise describe any failure there as the
    // camera being off the bus. If it really leaves again meanwhile, the next TimerHit() finds
    // out.
    away_ = false;
    const std::string restored = restore(kept_);
    auto connection = getSwitch("CONNECTION");
    connection.setState(IPS_OK);
    connection.apply();
    LOGF_INFO("Camera %s is back on the bus and connected again; restored %s.", serial_.c_str(),
              restored.c_str());
}

// Puts back the frame, bin, gain, offset and cooling, and returns a list of what succeeded for the
// log. Each item stands alone, so one that fails is missing from the list and the others still go
// ahead.
std::string VarenstarCcd::restore(const KeptSettings& kept) {
    std::string restored;
    auto note = [&restored](const std::string& what) { restored += (restored.empty() ? "" : ", ") + what; };
    char text[96];
    // Binning first: the frame is given in unbinned pixels and aligned to it.
    PrimaryCCD.setFrame(kept.x, kept.y, kept.width, kept.height);
    // UpdateCCDBin() programs the camera from the frame set just above. The text is built from the
    // chip afterwards, since the frame may have been trimmed to whole binned pixels.
    if (UpdateCCDBin(kept.bin, kept.bin)) {
        snprintf(text, sizeof text, "frame %dx%d at %d,%d, binning %dx%d", PrimaryCCD.getSubW(),
                 PrimaryCCD.getSubH(), PrimaryCCD.getSubX(), PrimaryCCD.getSubY(), kept.bin, kept.bin);
        note(text);
    }
    setupControls();
    if (kept.gain && controls_.has(VRS_GAIN) &&
        controls_.setInt(VRS_GAIN, std::llround(*kept.gain)) == VRS_OK) {
        snprintf(text, sizeof text, "gain %.0f", *kept.gain);
        note(text);
    }
    if (kept.offset && controls_.has(VRS_OFFSET) &&
        controls_.setInt(VRS_OFFSET, std::llround(*kept.offset)) == VRS_OK) {
        snprintf(text, sizeof text, "offset %.0f", *kept.offset);
        note(text);
    }
    fillNumberFromControl(gainNP_, VRS_GAIN);
    fillNumberFromControl(offsetNP_, VRS_OFFSET);
    gainNP_.setState(IPS_OK);
    offsetNP_.setState(IPS_OK);
    gainNP_.apply();
    offsetNP_.apply();
    // Both 0, still cooling, and 1, already there, count as restored. A cooler that was off stays
    // as the camera has it.
    if (HasCooler() && kept.coolerOn && kept.setPoint && SetTemperature(*kept.setPoint) >= 0) {
        snprintf(text, sizeof text, "cooler set point %.0f °C", *kept.setPoint);
        note(text);
    }
    return restored.empty() ? "nothing" : restored;
}

// Saves the settings under the same conditions as defineControls() shows them, so a saved
// configuration holds no control this camera lacks.
bool VarenstarCcd::saveConfigItems(FILE* fp) {
    INDI::CCD::saveConfigItems(fp);
    if (controls_.has(VRS_GAIN)) gainNP_.save(fp);
    if (controls_.has(VRS_OFFSET)) offsetNP_.save(fp);
    if (controls_.has(VRS_FAN_POWER_PERC)) fanNP_.save(fp);
    if (controls_.has(VRS_LENS_HEATER_POWER_PERC)) heaterNP_.save(fp);
    if (controls_.has(VRS_USB_BANDWIDTH_LIMIT)) bandwidthNP_.save(fp);
    flipSP_.save(fp);
    if (sensorModeSP_.size() > 0) sensorModeSP_.save(fp);
    return true;
}

}  // namespace vrs::indi
