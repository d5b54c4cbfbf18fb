// The host's camera driver: link, geometry, exposure and readout, temperature and relays.
#pragma once

#include "DriverInfoInterface.h"
#include "DriverRootInterface.h"
#include "HardwareInfoInterface.h"
#include "X2Types.h"

// `takeExposure` shows the order of calls: chip size, subframe, start, polling for completion,
// end, then readout. `DriverSession` gets here by a downcast from `DriverRootInterface`, after
// checking `deviceType`. With several polymorphic bases, a `void*` must be cast back to the same
// base it was made from.
class CameraDriverInterface : public DriverRootInterface,
                              public HardwareInfoInterface,
                              public DriverInfoInterface {
  public:
    ~CameraDriverInterface() override = default;

    virtual int cameraId() = 0;
    virtual void setCameraId(int id) = 0;
    virtual bool isLinked() = 0;
    virtual void setLinked(bool linked) = 0;
    virtual int cameraDriverInterfaceVersion() = 0;
    virtual int readoutMode() = 0;
    virtual int pathTo_rm_FitsOnDisk(char* path, int maxSize) = 0;

    virtual int CCSettings(int camera, CCD ccd) = 0;
    virtual int CCEstablishLink(int camera) = 0;
    virtual int CCDisconnect(bool shutDown) = 0;

    // The size is in binned pixels for the given bin; `takeExposure` uses it as the whole frame
    // when no subframe is asked for.
    virtual int CCGetChipSize(int camera, CCD ccd, int xBin, int yBin, bool offChipBinning, int& width,
                              int& height, int& readoutCount) = 0;
    virtual int CCGetNumBins(int camera, CCD ccd, int& count) = 0;
    virtual int CCGetBinSizeFromIndex(int camera, CCD ccd, int index, long& xBin, long& yBin) = 0;
    // Inclusive corners in binned pixels.
    virtual int CCSetBinnedSubFrame(int camera, CCD ccd, int left, int top, int right, int bottom) = 0;
    virtual int CCMakeExposureState(int* state, int camera, int xBin, int yBin, int antiBlooming,
                                    bool rapidAbort) = 0;
    // `pictureType` carries a `PictureType` value as a plain int.
    virtual int CCStartExposure(int camera, CCD ccd, double seconds, bool antiBlooming, int pictureType,
                                bool abortWhenGuiding) = 0;
    // Polled repeatedly; a non-zero result stops the polling, while `complete` alone tells that
    // the exposure is over.
    virtual int CCIsExposureComplete(int camera, CCD ccd, bool& complete, unsigned& status) = 0;
    // `wasAborted` is true when the host gives up after a failed poll, false after a normal
    // finish. It comes before the readout.
    virtual int CCEndExposure(int camera, CCD ccd, bool wasAborted, bool antiBlooming) = 0;
    virtual int CCReadoutLine(int camera, CCD ccd, int line, int left, int right, int memWidth,
                              unsigned char* memory) = 0;
    virtual int CCDumpLines(int camera, CCD ccd, int lines) = 0;
    // `memWidth` is the host's row pitch in bytes.
    virtual int CCReadoutImage(int camera, CCD ccd, int width, int height, int memWidth,
                               unsigned char* memory) = 0;

    // `X2Camera` answers Ok for a linked camera without a cooler, so Ok does not prove that
    // cooling started.
    virtual int CCRegulateTemp(bool on, double setPoint) = 0;
    // `X2Camera` leaves `powerText` unwritten, so a caller must not read it without filling it
    // first.
    virtual int CCQueryTemperature(double& temperature, double& coolerPower, char* powerText, int textSize,
                                   bool& coolerOn, double& setPoint) = 0;
    virtual int CCGetRecommendedSetpoint(double& setPoint) = 0;
    virtual int CCSetFan(bool on) = 0;
    // Durations in tenths of a millisecond.
    virtual int CCActivateRelays(int xPlus, int xMinus, int yPlus, int yMinus, bool synchronous, bool abort,
                                 bool endThread) = 0;
    virtual int CCPulseOut(unsigned pulseWidth, bool adjust, int camera) = 0;
    virtual int CCSetShutter(bool open) = 0;
    virtual int CCUpdateClock() = 0;
    virtual int CCSetImageProps(int camera, CCD ccd, int readoutMode, void* image) = 0;
    // `takeExposure` derives the sample size from this: above 256 means two bytes per pixel,
    // otherwise one.
    virtual int CCGetFullDynamicRange(int camera, CCD ccd, unsigned long& range) = 0;
    virtual int CCBeforeDownload(int camera, CCD ccd) = 0;
    virtual int CCAfterDownload(int camera, CCD ccd) = 0;
};
