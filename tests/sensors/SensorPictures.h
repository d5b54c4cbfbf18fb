// Pictures from a sensor class end to end: the public calls drive one virtual camera
// through the real libusb, and each delivered image is compared with the virtual
// camera's own rendering of what its registers describe, taken through the host's
// flip and format.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "VRSApi.h"
#include "VRSCamerasManager.h"
#include "VRSImgProcess.h"
#include "VirtualRig.h"

namespace vrs::test {

// One exposure's geometry through the public calls.
struct Shot {
    // The total bin factor. hardBin only asks for the sensor to do the binning where the model
    // can, and does not change the output size.
    int bin;
    bool hardBin;
    int x, y, w, h;  // output pixels; a size of 0 is the whole sensor at this bin
    _VRSImageFormat format;
    _VRSConfig flip;
};

// Copies whole pixels of bpp bytes, so the byte order inside a 16-bit sample is kept. With w = 4
// and fh set, output column 0 comes from column 3. The input must hold at least w * h * bpp bytes.
inline std::vector<uint8_t> flippedImage(const std::vector<uint8_t>& raw, uint32_t w, uint32_t h, size_t bpp,
                                         bool fh, bool fv) {
    std::vector<uint8_t> out(raw.size());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t sx = fh ? w - 1 - x : x, sy = fv ? h - 1 - y : y;
            std::memcpy(&out[(size_t(y) * w + x) * bpp], &raw[(size_t(sy) * w + sx) * bpp], bpp);
        }
    return out;
}

class SensorPictures : public testing::Test {
  protected:
    // Runs before the members are destroyed, so the camera is closed while the rig still exists.
    void TearDown() override { VRSCloseCamera(0); }

    // A failed ASSERT leaves only this function, so a caller has to check for a fatal failure
    // before it uses cam or core.
    void plugAndOpen(sim::CameraOptions options) {
        // Frames are compared byte for byte with a rendering, which random noise would break.
        options.noise = false;
        cam = &rig.plug(std::move(options));
        ASSERT_EQ(VRSGetCameraCount(), 1);
        ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
        ASSERT_EQ(VRSInitCamera(0), VRS_OK);
        core = VRSCamerasManager::GetInstance()->AcquireCamera(0);
        ASSERT_TRUE(core);
        exposure(0.001);
    }
    void exposure(double seconds) { ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, seconds, VRS_FALSE), VRS_OK); }
    // Binning is set before size and position because both are given in output pixels at that bin.
    // With size 0, a 3856 wide sensor at bin 2 asks for 1928.
    void geometry(const Shot& s) {
        ASSERT_EQ(VRSSetImageFormat(0, s.format), VRS_OK);
        if (core->hasHardwareBin) {
            ASSERT_EQ(VRSSetConfig_M(0, VRS_HARDWARE_BIN, s.hardBin ? 1 : 0, VRS_FALSE), VRS_OK);
        }
        ASSERT_EQ(VRSSetImageBin(0, s.bin), VRS_OK);
        const int w = s.w ? s.w : int(core->maxWidth) / s.bin, h = s.h ? s.h : int(core->maxHeight) / s.bin;
        ASSERT_EQ(VRSSetImageSize(0, w, h), VRS_OK);
        ASSERT_EQ(VRSSetImageStartPos(0, s.x, s.y), VRS_OK);
        _VRSConfigValue v{};
        ASSERT_EQ(VRSSetConfig(0, s.flip, v, VRS_FALSE), VRS_OK);
    }
    size_t bytesPerPixel() const {
        switch (core->imgFormat) {
            case FMT_RAW16:
                return 2;
            case FMT_RGB24:
                return 3;
            default:
                return 1;
        }
    }
    size_t imageBytes() const { return size_t(core->imgWidth) * core->imgHeight * bytesPerPixel(); }
    // On a timeout the failure is recorded and the zero-filled buffer is still returned, at the
    // size the current geometry calls for.
    std::vector<uint8_t> frame(int timeoutMs = 5000) {
        std::vector<uint8_t> image(imageBytes());
        EXPECT_EQ(VRSGetImageData(0, image.data(), long(image.size()), timeoutMs), VRS_OK);
        return image;
    }
    std::vector<uint8_t> single(int timeoutMs = 5000) {
        EXPECT_TRUE(capturingEnds(std::chrono::seconds(5))) << "the last capture is still winding down";
        EXPECT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
        return frame(timeoutMs);
    }
    // Polls every 5 ms and reads the flag once more at the end, so a capture that stops right at
    // the deadline still counts as ended.
    bool capturingEnds(std::chrono::milliseconds within) {
        const auto end = std::chrono::steady_clock::now() + within;
        while (core->isCapturing && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !core->isCapturing;
    }

    // What the camera sends now, checked against the geometry the SDK asked for.
    std::vector<uint8_t> expected() {
        const sim::ReadoutSettings r = cam->model->readout();
        const VRSCamera& c = *core;
        EXPECT_FALSE(r.pattern) << "the sensor was never given a window";
        EXPECT_EQ(r.hwBin, c.hardBin);
        EXPECT_EQ(r.fpgaBin, c.softBin);
        EXPECT_EQ(r.outWidth(), c.imgWidth);
        EXPECT_EQ(r.outHeight(), c.imgHeight);
        EXPECT_EQ(r.is16Bit, bool(c.is16Bit));
        EXPECT_EQ(r.colourBin, c.isColor && !c.monoBin);
        // The delivered window starts where the SDK reports it.
        EXPECT_EQ(uint32_t(r.hwX), c.sensorStartX / c.hardBin);
        EXPECT_EQ(uint32_t(r.hwY), c.sensorStartY / c.hardBin);
        EXPECT_EQ(cam->model->sensorWritesOutsideHold(), 0u);
        // The sensor's own window sends every pixel the FPGA takes (per readout, where
        // the FPGA merges two): a window size short of it leaves the frame's edge dark.
        EXPECT_GE(r.sensorColumns, r.width) << "the sensor's window is narrower than the frame";
        EXPECT_GE(r.sensorRows, r.height / (r.hdrMerge ? 2 : 1))
            << "the sensor's window is shorter than the frame";

        std::vector<uint8_t> raw = cam->model->render(r, 0);
        const uint32_t w = c.imgWidth, h = c.imgHeight;
        const bool fh = c.flipHorizontal, fv = c.flipVertical;
        raw = flippedImage(raw, w, h, c.is16Bit ? 2 : 1, fh, fv);
        const int32_t format = c.imgFormat;
        if (format != FMT_RGB24 && format != FMT_MONO8) return raw;
        std::vector<uint8_t> out(size_t(w) * h * (format == FMT_RGB24 ? 3 : 1));
        VRSImgProcess process;
        process.ConvertColorBayer(raw.data(), out.data(), int(w), int(h), VRSImgProcess::BAYER_RG, fh, fv,
                                  format == FMT_RGB24 ? VRSImgProcess::CS_RGB24 : VRSImgProcess::CS_MONO8);
        return out;
    }

    // Each shot's single frame against the rendering.
    void expectShots(const std::vector<Shot>& shots) {
        for (const Shot& s : shots) {
            SCOPED_TRACE(testing::Message()
                         << "bin " << s.bin << (s.hardBin ? " hw" : "") << " at " << s.x << "," << s.y << " "
                         << s.w << "x" << s.h << " format " << s.format << " flip " << s.flip);
            geometry(s);
            // An ASSERT inside geometry returns only from geometry; without this check the loop
            // would go on to expose with half-applied settings.
            if (testing::Test::HasFatalFailure()) return;
            const std::vector<uint8_t> image = single();
            // The frame is taken first and the rendering computed afterwards, from the registers
            // that produced it.
            ASSERT_EQ(image, expected());
            EXPECT_TRUE(capturingEnds(std::chrono::seconds(5)));
        }
    }

    VirtualRig rig{false};
    RigCamera* cam = nullptr;
    // Declared last and so destroyed first, which releases this reference to the camera before the
    // rig goes away.
    std::shared_ptr<VRSCamera> core;
};

}  // namespace vrs::test
