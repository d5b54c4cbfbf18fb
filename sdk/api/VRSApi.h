/* Varenstar camera SDK: the public C interface. */
#ifndef VRS_API_H
#define VRS_API_H

#include <stdint.h>

/* The interface this header describes; VRSGetAPIVersion() gives the library's, so a
 * program can tell at run time that it was built against the library it loaded. */
#define VRS_API_VERSION 20251226

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VRS_BUILDING_SDK)
#define VRS_API __attribute__((visibility("default")))
#else
#define VRS_API
#endif

/* C++ callers and the SDK itself see every enumeration as an int, so a value outside
 * the listed ones (a refused argument) is still a defined value. */
#ifdef __cplusplus
#define VRS_ENUM_INT : int
#else
#define VRS_ENUM_INT
#endif

typedef enum _VRSBool VRS_ENUM_INT { VRS_FALSE = 0, VRS_TRUE = 1 } _VRSBool;

typedef enum _VRSValueType VRS_ENUM_INT {
    VRS_VALUE_INT = 0,
    VRS_VALUE_DOUBLE = 1,
    VRS_VALUE_BOOL = 2
} _VRSValueType;

typedef union _VRSConfigValue {
    int64_t intValue;
    double floatValue;
    _VRSBool boolValue;
} _VRSConfigValue;

typedef enum _VRSImageFormat VRS_ENUM_INT {
    VRS_RAW8 = 0,
    VRS_RAW16 = 1,
    VRS_RGB24 = 2,
    VRS_MONO8 = 3,
    VRS_FORMAT_END = -1
} _VRSImageFormat;

typedef enum _VRSBayerPattern VRS_ENUM_INT {
    VRS_BAYER_MONO = -1,
    VRS_BAYER_RG = 0,
    VRS_BAYER_BG = 1,
    VRS_BAYER_GR = 2,
    VRS_BAYER_GB = 3
} _VRSBayerPattern;

typedef enum _VRSCameraState VRS_ENUM_INT {
    VRS_STATE_CLOSED = 0,
    VRS_STATE_OPENED = 1,
    VRS_STATE_EXPOSING = 2
} _VRSCameraState;

typedef enum _VRSErrorCode VRS_ENUM_INT {
    VRS_OK = 0,
    VRS_ERROR_INVALID_INDEX = 1,
    VRS_ERROR_INVALID_ID = 2,
    VRS_ERROR_INVALID_CONFIG = 3,
    VRS_ERROR_INVALID_ARGUMENT = 4,
    VRS_ERROR_NOT_OPENED = 5,
    VRS_ERROR_NOT_CONNECTED = 6,
    VRS_ERROR_OUT_OF_LIMIT = 7,
    VRS_ERROR_EXPOSURE_FAILED = 8,
    VRS_ERROR_TIMEOUT = 9,
    VRS_ERROR_BUFFER_TOO_SMALL = 10,
    VRS_ERROR_EXPOSING = 11,
    VRS_ERROR_NULL_POINTER = 12,
    VRS_ERROR_CONFIG_NOT_WRITABLE = 13,
    VRS_ERROR_CONFIG_NOT_READABLE = 14,
    VRS_ERROR_ACCESS_DENIED = 15,
    VRS_ERROR_OPERATION_FAILED = 16,
    VRS_ERROR_ALLOC_FAILED = 17
} _VRSErrorCode;

/* Configuration controls, with the unit of each value. Integer controls take
 * intValue, double controls floatValue, boolean controls boolValue (VRSGetConfigValueType
 * tells which); VRSGetConfigAttributes gives each camera's range and default. */
typedef enum _VRSConfig VRS_ENUM_INT {
    VRS_EXPOSURE = 0,     /* int: exposure in microseconds, to 2,000 s at most; VRS_EXP_SEC reaches further */
    VRS_GAIN = 1,         /* int: gain in 0.1 dB */
    VRS_HARDWARE_BIN = 2, /* bool: bin in the sensor where it can */
    VRS_TEMPERATURE = 3,  /* double, read only: sensor temperature in degrees Celsius */
    VRS_WB_R = 4,         /* int: red white balance in 0.01 dB */
    VRS_WB_G = 5,         /* int: green white balance in 0.01 dB */
    VRS_WB_B = 6,         /* int: blue white balance in 0.01 dB */
    VRS_OFFSET = 7,       /* int: black level offset, in the sensor's steps */
    VRS_AUTOEXP_MAX_GAIN = 8,           /* int: highest gain of automatic gain, 0.1 dB */
    VRS_AUTOEXP_MAX_EXP_MS = 9,         /* int: longest exposure of automatic exposure, milliseconds */
    VRS_AUTOEXP_TARGET_BRIGHTNESS = 10, /* int: mean brightness automatic exposure aims at */
    VRS_GUIDE_NORTH = 11,               /* bool: ST4 relay on or off */
    VRS_GUIDE_SOUTH = 12,               /* bool: ST4 relay on or off */
    VRS_GUIDE_EAST = 13,                /* bool: ST4 relay on or off */
    VRS_GUIDE_WEST = 14,                /* bool: ST4 relay on or off */
    VRS_E_PER_ADU = 15,                 /* double, read only: electrons per ADU at the lowest gain */
    VRS_COOL_POWER_PERC = 16,           /* int, read only: cooler drive in percent */
    VRS_TARGET_TEMP = 17,               /* int: cooler set point in degrees Celsius */
    VRS_COOLER_ON = 18,                 /* bool: cooler regulation on or off */
    VRS_LENS_HEATER = 19,               /* bool, read only: lens heater on */
    VRS_LENS_HEATER_POWER_PERC = 20,    /* int: lens heater power in percent */
    VRS_FAN_POWER_PERC = 21,            /* int: fan power in percent */
    VRS_FLIP_NONE = 22,                 /* bool: frames as the sensor reads them */
    VRS_FLIP_HORI = 23,                 /* bool: frames mirrored left to right */
    VRS_FLIP_VERT = 24,                 /* bool: frames mirrored top to bottom */
    VRS_FLIP_BOTH = 25,                 /* bool: frames turned by 180 degrees */
    VRS_FRAME_LIMIT = 26,               /* int: frame rate limit in frames per second, 0: none */
    VRS_HQI = 27,                       /* bool: drop frames the camera flags as damaged */
    VRS_USB_BANDWIDTH_LIMIT = 28,       /* int: USB bandwidth in percent of the budget */
    VRS_PIXELS_BINNING_SUM = 29,        /* bool: binned pixels are sums (else means) */
    VRS_MONO_BIN = 30,                  /* bool: colour binning to grey */
    VRS_EXP_SEC = 31                    /* double: exposure in seconds */
} _VRSConfig;

typedef struct _VRSCameraProperties {
    char modelName[256];
    char userCustomID[16];
    int cameraID;
    int maxWidth;
    int maxHeight;
    int bitDepth;
    _VRSBool isColor;
    _VRSBool hasST4Port;
    _VRSBool hasCooler;
    _VRSBool isUSB3;
    _VRSBayerPattern bayerPattern;
    double pixelSize;
    char serialNumber[64];
    char sensorName[32];
    char usbPath[256];
    int bins[8];
    _VRSImageFormat imageFormats[8];
    _VRSBool hasHardwareBin;
    int productID;
    char reserved[248];
} _VRSCameraProperties;

typedef struct _VRSConfigAttributes {
    _VRSBool isAutoSupported;
    _VRSBool isWritable;
    _VRSBool isReadable;
    _VRSConfig configID;
    _VRSValueType valueType;
    _VRSConfigValue maxValue;
    _VRSConfigValue minValue;
    _VRSConfigValue defaultValue;
    char name[64];
    char description[128];
    char reserved[64];
} _VRSConfigAttributes;

typedef struct _VRSSensorModeInfo {
    char name[64];
    char description[128];
} _VRSSensorModeInfo;

/* Listing and connection. Only VRSGetCameraCount enumerates the bus. */
VRS_API int VRSGetCameraCount(void);
VRS_API _VRSErrorCode VRSGetCameraProperties(int index, _VRSCameraProperties* props);
VRS_API _VRSErrorCode VRSGetCameraPropertiesByID(int cameraID, _VRSCameraProperties* props);
VRS_API _VRSErrorCode VRSOpenCamera(int cameraID);
VRS_API _VRSErrorCode VRSInitCamera(int cameraID);
VRS_API _VRSErrorCode VRSCloseCamera(int cameraID);
VRS_API _VRSErrorCode VRSGetCameraState(int cameraID, _VRSCameraState* state);
VRS_API _VRSErrorCode VRSGetCameraPID(int cameraID, int* pid);

/* Configuration controls. All but VRSGetConfigValueType need an open camera. */
VRS_API _VRSErrorCode VRSGetConfigsCount(int cameraID, int* count);
VRS_API _VRSErrorCode VRSGetConfigAttributes(int cameraID, int index, _VRSConfigAttributes* attributes);
VRS_API _VRSErrorCode VRSGetConfigAttributesByConfigID(int cameraID, _VRSConfig configID,
                                                       _VRSConfigAttributes* attributes);
VRS_API _VRSErrorCode VRSGetConfigValueType(_VRSConfig configID, _VRSValueType* valueType);
VRS_API _VRSErrorCode VRSSetConfig(int cameraID, _VRSConfig configID, _VRSConfigValue value, _VRSBool isAuto);
VRS_API _VRSErrorCode VRSSetConfig_M(int cameraID, _VRSConfig configID, double value, _VRSBool isAuto);
VRS_API _VRSErrorCode VRSGetConfig(int cameraID, _VRSConfig configID, _VRSConfigValue* value,
                                   _VRSBool* isAuto);

/* Geometry and format. Sizes and start positions are in binned pixels. */
VRS_API _VRSErrorCode VRSSetImageStartPos(int cameraID, int x, int y);
VRS_API _VRSErrorCode VRSGetImageStartPos(int cameraID, int* x, int* y);
VRS_API _VRSErrorCode VRSSetImageSize(int cameraID, int width, int height);
VRS_API _VRSErrorCode VRSGetImageSize(int cameraID, int* width, int* height);
VRS_API _VRSErrorCode VRSSetImageBin(int cameraID, int bin);
VRS_API _VRSErrorCode VRSGetImageBin(int cameraID, int* bin);
VRS_API _VRSErrorCode VRSSetImageFormat(int cameraID, _VRSImageFormat format);
VRS_API _VRSErrorCode VRSGetImageFormat(int cameraID, _VRSImageFormat* format);

/* Exposures and frames. VRSGetImageData waits up to timeoutMs (0: no wait,
 * negative: a very long wait) for the next frame; it fails at once when no
 * capture runs, and a stop or close from another thread ends its wait. A frame
 * larger than the buffer (the format or size changed meanwhile) gives
 * VRS_ERROR_BUFFER_TOO_SMALL and is not written. Once a camera has left the
 * bus, every call that needs it open gives VRS_ERROR_NOT_CONNECTED. */
VRS_API _VRSErrorCode VRSStartExposure(int cameraID, _VRSBool isSingleFrame);
VRS_API _VRSErrorCode VRSStopExposure(int cameraID);
VRS_API _VRSErrorCode VRSImageReady(int cameraID, _VRSBool* isReady);
VRS_API _VRSErrorCode VRSGetImageData(int cameraID, unsigned char* buffer, long bufferSize, int timeoutMs);
/* Video without a copy. VRSLendImageData waits for the next frame as VRSGetImageData
 * does and lends it in place of copying it: *data points at its pixels, exactly as
 * VRSGetImageData would have written them, and *size is their length in bytes. Only
 * VRS_RAW8, VRS_RAW16 and, on a monochrome camera, VRS_MONO8 frames are lent; a
 * format made by converting the mosaic (VRS_RGB24, or VRS_MONO8 of a colour camera)
 * gives VRS_ERROR_OPERATION_FAILED and the frame waits for VRSGetImageData. The frame is the
 * caller's alone, to read, until VRSReturnImageData(cameraID, *data) gives it back:
 * the camera receives into other memory meanwhile, and stopping, restarting or
 * closing it leaves a lent frame as it is (it can be given back after the close).
 * One frame per camera is lent at a time: a second VRSLendImageData before the
 * return gives VRS_ERROR_OPERATION_FAILED. Giving back anything else than a frame
 * lent by this camera and not yet returned gives VRS_ERROR_INVALID_ARGUMENT. */
VRS_API _VRSErrorCode VRSLendImageData(int cameraID, const unsigned char** data, long* size, int timeoutMs);
VRS_API _VRSErrorCode VRSReturnImageData(int cameraID, const unsigned char* data);
/* The frames lost since the capture started: those lost to receive errors, those
 * that arrived while every frame slot still held a frame the caller had not taken,
 * and damaged frames refused. */
VRS_API _VRSErrorCode VRSGetDroppedImagesCount(int cameraID, int* count);
/* What the next frame is made with, for a client's records: the gain the sensor runs
 * at (in 0.1 dB; a sensor may hold it above VRS_GAIN in some readouts), and the colour
 * layout of the frames VRSGetImageData delivers, named by their top-left pixel after
 * start, binning and flip (VRS_BAYER_MONO when they carry no mosaic). */
VRS_API _VRSErrorCode VRSGetEffectiveGain(int cameraID, int* gain);
VRS_API _VRSErrorCode VRSGetImageBayerPattern(int cameraID, _VRSBayerPattern* pattern);

/* Sensor readout modes and the gain and offset presets. */
VRS_API _VRSErrorCode VRSGetSensorModeCount(int cameraID, int* count);
VRS_API _VRSErrorCode VRSGetSensorModeInfo(int cameraID, int index, _VRSSensorModeInfo* info);
VRS_API _VRSErrorCode VRSSetSensorMode(int cameraID, int index);
VRS_API _VRSErrorCode VRSGetSensorMode(int cameraID, int* index);
VRS_API _VRSErrorCode VRSGetGainOffset(int cameraID, int* offsetHighestDR, int* offsetUnityGain,
                                       int* gainLowestRN, int* offsetLowestRN, int* hcgGain);
VRS_API _VRSErrorCode VRSGetGainsAndOffsets(int cameraID, int* gainHighestDR, int* hcgGain, int* unityGain,
                                            int* gainLowestRN, int* offsetHighestDR, int* hcgOffset,
                                            int* unityOffset, int* offsetLowestRN);

/* Trigger mode and versions. */
VRS_API _VRSErrorCode VRSGetIsSupportTrigger(int cameraID, _VRSBool* isSupported);
VRS_API _VRSErrorCode VRSGetTrgModeEnable(int cameraID, _VRSBool* isEnabled);
VRS_API _VRSErrorCode VRSSetTrgModeEnable(int cameraID, _VRSBool enable);
VRS_API _VRSErrorCode VRSGetCameraFWAndFPGAVer(int cameraID, int* firmwareVersion, int* fpgaVersion,
                                               int* fpgaBuild, int* fpgaSubVersion);

/* Upkeep: the custom ID, the dark frame and the dead-pixel table, humidity and the
 * manual cooler power. Building a table writes it to the camera's flash; it is used
 * once VRSSetEnableDPS loads it again. */
VRS_API _VRSErrorCode VRSSetUserCustomID(int cameraID, const char* text, int length);
VRS_API _VRSErrorCode VRSSetEnableDPS(int cameraID, _VRSBool* enable);
VRS_API _VRSErrorCode VRSDoMakeDPS(int cameraID, int* deadPixelCount, int* tableSize);
VRS_API _VRSErrorCode VRSDoMakeDPSByBitmap(int cameraID, unsigned char* bitmap, int bitmapSize, int width,
                                           int height, int* deadPixelCount, int* tableSize);
VRS_API _VRSErrorCode VRSReadDPSTableImg(int cameraID, unsigned char* buffer, int bufferSize);
VRS_API _VRSErrorCode VRSReadDarkBuffer(int cameraID, unsigned char* buffer, int bufferSize);
VRS_API _VRSErrorCode VRSSetMakeDark(int cameraID, _VRSBool* enable, int* frameCount, int* usedFrameCount);
VRS_API _VRSErrorCode VRSIsMakingDark(int cameraID, _VRSBool* isMaking);
VRS_API _VRSErrorCode VRSSetDPSHotPixThreshold(int cameraID, int* threshold, _VRSBool* isSet);
VRS_API _VRSErrorCode VRSSetDPSColdPixThreshold(int cameraID, int* threshold, _VRSBool* isSet);
VRS_API _VRSErrorCode VRSDPSDeadPixelNumber(int cameraID, int* deadPixelCount, int* tableSize);
VRS_API _VRSErrorCode VRSGetHumiAndTemp(int cameraID, float* humidity, float* temperature);
VRS_API _VRSErrorCode VRSSetCoolerPower(int cameraID, int power);

/* Texts and versions. */
VRS_API const char* VRSGetErrorString(_VRSErrorCode code);
VRS_API int VRSGetAPIVersion(void);
VRS_API const char* VRSGetSDKVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* VRS_API_H */
