// Dead-pixel suppression: the correction of hand-made frames, the table as stored
// in flash, dark averaging, and, end to end on a Merrow 455M, tables built from a
// bitmap and from averaged dark frames correcting the frames the camera sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "VRSApi.h"
#include "VRSCamerasManager.h"
#include "VRSDPSController.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;

// Checks dead-pixel handling from the arithmetic up to frames of a virtual camera. The correction
// function runs first on small frames with listed source pixels, then on random ones against a
// plain reference. Table tests follow the data the way the camera uses it: a bitmap or an averaged
// dark becomes a table in flash, enabling suppression reads it back, and frames matching the
// current geometry are corrected with it. The end-to-end tests compare delivered frames with the
// model's own rendering, corrected independently here, which works because sensor noise is
// switched off.
constexpr uint32_t kHpcRecord = 0x42000, kHpcData = 0x60000;

// --- Correcting hand-made frames ---

struct FixCase {
    const char* name;
    uint32_t width, height;
    bool colour;
    // Frame positions, y * width + x, in ascending order. sources[k] belongs to dead[k], so a
    // position past the frame, which has no sources, has to come after those that have them.
    std::vector<uint32_t> dead;
    // Per dead pixel, in order: the pixels whose mean it gets, as they stand when it
    // is corrected (an earlier dead pixel counts with its corrected value); none: 0.
    std::vector<std::vector<uint32_t>> sources;
};

// Builds the expected frame from the case's source lists, not from rules of its own, so a wrong
// neighbour choice in the correction shows up as a wrong value.
template <class T>
void checkFix(const FixCase& c, T hot) {
    std::vector<T> frame(size_t(c.width) * c.height);
    // The pattern stays below the hot value: at most 100 + 150 = 250 for 8 bits and 100 + 3000 =
    // 3100 for 16. Neighbours differ too: in 8 bits, pixel 0 is 100 and pixel 1 is 100 + 7919 %
    // 151 = 167.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = T(100 + (i * 7919) % (hot == 255 ? 151 : 3001));
    for (uint32_t p : c.dead)
        if (p < frame.size()) frame[p] = hot;
    std::vector<T> want = frame;
    // Sums read from want, not frame, so a corrected pixel feeds the next one. In the 3 x 1 case
    // pixel 1 takes 100 from pixel 0, then pixel 2 takes that 100 from pixel 1, although both
    // started hot.
    for (size_t k = 0; k < c.sources.size(); ++k) {
        uint64_t sum = 0;
        for (uint32_t q : c.sources[k]) sum += want[q];
        want[c.dead[k]] = c.sources[k].empty() ? 0 : T(sum / c.sources[k].size());
    }
    // A bit depth of 16 leaves the mean's low bits alone, so the plain integer division above is
    // the exact expectation.
    FixDeadPixByDeadPixelPosTemplate(frame.data(), c.width, c.height, c.colour, c.dead.data(),
                                     uint32_t(c.dead.size()), sizeof(T) == 2, 16);
    EXPECT_EQ(frame, want);
}

const std::vector<FixCase>& fixCases() {
    // Mono neighbours are one pixel away, colour neighbours two, which keeps to the same filter
    // colour. In the 6 x 6 colour case position 12 is (0,2): up is 0, down 24, right 14, and there
    // is no left. In the adjacent mono pair, 12 loses 13 as a source because 13 is listed as well.
    static const std::vector<FixCase> cases = {
        {"mono interior: mean of four", 5, 5, false, {12}, {{7, 17, 11, 13}}},
        {"mono corner", 5, 5, false, {0}, {{5, 1}}},
        {"mono adjacent pair", 5, 5, false, {12, 13}, {{7, 17, 11}, {8, 18, 14}}},
        {"mono pair at the right edge takes the corrected left", 3, 1, false, {1, 2}, {{0}, {1}}},
        {"mono column takes the corrected up", 1, 3, false, {1, 2}, {{0}, {1}}},
        {"mono pair at the left edge takes two to the right", 4, 1, false, {0, 1}, {{2}, {2}}},
        {"mono with nothing healthy near is 0", 2, 1, false, {0, 1}, {{}, {0}}},
        {"position past the frame is ignored", 5, 5, false, {24, 30}, {{19, 23}}},
        {"colour at column 0: two right, two up and down", 6, 6, true, {12}, {{0, 24, 14}}},
        {"colour corner", 6, 6, true, {0}, {{12, 2}}},
        {"colour bottom-right", 6, 6, true, {35}, {{23, 33}}},
        {"colour same-colour neighbours dead", 8, 8, true, {18, 20}, {{2, 34, 16}, {4, 36, 22}}},
        {"colour: other colours dead do not count", 6, 6, true, {14, 15}, {{2, 26, 12, 16}, {3, 27, 13, 17}}},
    };
    return cases;
}

TEST(FixDeadPixels, SixteenBitFrames) {
    for (const FixCase& c : fixCases()) {
        SCOPED_TRACE(c.name);
        checkFix<uint16_t>(c, 65535);
    }
}

TEST(FixDeadPixels, EightBitFrames) {
    for (const FixCase& c : fixCases()) {
        SCOPED_TRACE(c.name);
        checkFix<uint8_t>(c, 255);
    }
}

TEST(FixDeadPixels, SixteenBitValuesKeepTheSensorsBits) {
    struct Case {
        uint32_t bitDepth;
        uint16_t want;
    };
    // A 16-bit sample carries the sensor's bits at the top, so the mean loses its low 16 -
    // bitDepth bits: 12 clears four (0x1230), 14 clears two (0x1234), 10 clears six (0x1200).
    // Depths 16 and 8 leave 0x1237 as it is.
    for (const Case c : {Case{12, 0x1230}, {14, 0x1234}, {10, 0x1200}, {16, 0x1237}, {8, 0x1237}}) {
        SCOPED_TRACE(c.bitDepth);
        std::vector<uint16_t> frame(9, 0x1237);
        // The four neighbours are equal, so their mean is exactly 0x1237 and a different result
        // can come from the masking alone.
        frame[4] = 0xFFFF;
        const uint32_t dead[] = {4};
        FixDeadPixByDeadPixelPosTemplate(frame.data(), 3, 3, false, dead, 1, true, c.bitDepth);
        EXPECT_EQ(frame[4], c.want);
    }
    std::vector<uint8_t> bytes(9, 0x37);
    bytes[4] = 0xFF;
    const uint32_t dead[] = {4};
    FixDeadPixByDeadPixelPosTemplate(bytes.data(), 3, 3, false, dead, 1, false, 12);
    EXPECT_EQ(bytes[4], 0x37) << "8-bit data are not masked";
}

// The correction's rules written plainly, with a lookup for every neighbour: the
// reference for tables far larger than the hand-made cases.
template <class T>
std::vector<T> referenceFix(std::vector<T> f, uint32_t w, uint32_t h, bool colour,
                            const std::vector<uint32_t>& dead) {
    // Marks the whole list before correcting, so a dead pixel further on is not taken for a
    // healthy neighbour. Positions must lie inside the frame, as the lookups here have no bounds
    // check.
    std::vector<bool> listed(f.size(), false);
    for (uint32_t p : dead) listed[p] = true;
    const uint32_t s = colour ? 2 : 1;
    for (uint32_t p : dead) {
        const uint32_t x = p % w, y = p / w;
        uint64_t sum = 0;
        unsigned n = 0;
        // Up and left come earlier in an ascending list, so by now they hold corrected values and
        // can stand in when no healthy neighbour exists. Down and right are still uncorrected and
        // get no fallback slot.
        std::optional<T> up, left;
        auto look = [&](bool inside, uint32_t q, std::optional<T>* fallback) {
            if (!inside) return;
            if (!listed[q]) {
                sum += f[q];
                ++n;
            } else if (fallback) {
                *fallback = f[q];
            }
        };
        // At the top or left edge the subtraction wraps around as unsigned arithmetic; this is
        // harmless because look returns before using q when inside is false.
        look(y >= s, p - s * w, &up);
        look(y + s < h, p + s * w, nullptr);
        look(x >= s, p - s, &left);
        look(x + s < w, p + s, nullptr);
        // Order of choice: mean of healthy neighbours, corrected left, corrected up, the pixel two
        // steps to the right, else 0. The step to the right is reached just in the top-left
        // corner, where neither left nor up exists: with 0 and 1 dead in a 4 x 1 mono frame, pixel
        // 0 takes pixel 2.
        T value = 0;
        if (n)
            value = T(sum / n);
        else if (left)
            value = *left;
        else if (up)
            value = *up;
        else if (x + 2 * s < w && !listed[p + 2 * s])
            value = f[p + 2 * s];
        // Written in place, because later positions may fall back on this value.
        f[p] = value;
    }
    return f;
}

TEST(FixDeadPixels, DenseTablesMatchTheReference) {
    // A fixed seed makes a failing frame and table come back on the next run.
    std::mt19937 random(7);
    for (const bool colour : {false, true})
        for (const double density : {0.02, 0.5, 0.97}) {
            // The densities steer which rules are used. At 0.02 nearly every dead pixel has
            // healthy neighbours; at 0.97 an interior one has four dead neighbours with a chance
            // of about 0.97^4 = 0.89, so the fallbacks decide most values.
            SCOPED_TRACE(testing::Message() << (colour ? "colour" : "mono") << ", density " << density);
            const uint32_t w = 61, h = 37;
            std::vector<uint16_t> frame(size_t(w) * h);
            for (uint16_t& v : frame) v = uint16_t(random() % 4096);
            std::vector<uint32_t> dead;
            std::bernoulli_distribution isDead(density);
            // Walking the frame in order gives the ascending list that the fallbacks to up and
            // left rely on.
            for (uint32_t p = 0; p < frame.size(); ++p)
                if (isDead(random)) dead.push_back(p);
            // The reference works on a copy, so frame still holds the uncorrected values for the
            // call below.
            const std::vector<uint16_t> want = referenceFix(frame, w, h, colour, dead);
            FixDeadPixByDeadPixelPosTemplate(frame.data(), w, h, colour, dead.data(), uint32_t(dead.size()),
                                             true, 16);
            EXPECT_EQ(frame, want);
        }
}

// A table is a run of 16-bit words: 0xFFFF opens a row, the next word is the row number, and
// columns follow until the next mark. On the 10-wide sensor {0xFFFF, 2, 1} is row 2, column 1,
// position 21.
TEST(DeadPixelTable, ParsedPositionsAscendOnceWhateverTheStoredOrder) {
    struct Case {
        const char* name;
        std::vector<uint16_t> words;
        // Upper limit on the pixel entries read, duplicates included: column 4 of row 1 stored
        // three times with a count of 3 yields the single position 14. A limit above what is
        // stored does no harm, as the last case shows with 9.
        uint32_t count;
        std::vector<uint32_t> positions;  // on a 10 x 4 sensor
    };
    const Case cases[] = {
        {"rows in order", {0xFFFF, 0, 3, 7, 0xFFFF, 2, 1}, 3, {3, 7, 21}},
        {"rows out of order", {0xFFFF, 2, 1, 0xFFFF, 0, 7, 3}, 3, {3, 7, 21}},
        {"a pixel listed twice", {0xFFFF, 1, 4, 4, 0xFFFF, 1, 4}, 3, {14}},
        {"the count bounds the list", {0xFFFF, 0, 1, 2, 3}, 2, {1, 2}},
        {"a row past the sensor ends it", {0xFFFF, 0, 1, 0xFFFF, 9, 1, 0xFFFF, 1, 1}, 3, {1}},
        {"a mark at the very end", {0xFFFF, 0, 5, 0xFFFF}, 9, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        for (uint16_t w : c.words) {
            // Words are stored low byte first.
            bytes.push_back(uint8_t(w));
            bytes.push_back(uint8_t(w >> 8));
        }
        EXPECT_EQ(VRSDPSController::ParseTable(bytes.data(), uint32_t(bytes.size()), 10, 4, c.count),
                  c.positions);
    }
}

// --- The controller on a camera with flash ---

class DpsCamera : public StubCamera {
  public:
    // The 640 x 480 sensor fixes how positions read back from flash are numbered: column 2 of row
    // 2 becomes 2 * 640 + 2 = 1282, whatever the width of the bitmap it came from.
    DpsCamera(int index, uint16_t pid)
        : StubCamera(index, pid, [](StubCamera& c) {
              c.maxWidth = 640;
              c.maxHeight = 480;
          }) {}
    using VRSCamera::dpsController;
};

class DeadPixelController : public testing::Test {
  protected:
    void SetUp() override {
        // The factory has to be in place before the manager creates the camera object; otherwise
        // the cast to DpsCamera further down gives null and the fixture stops there.
        VRSCamerasManager::GetInstance()->SetFactory([](int index, int pid) -> std::unique_ptr<VRSCamera> {
            return std::make_unique<DpsCamera>(index, uint16_t(pid));
        });
        cam = &rig.plug({.productId = 0x5850});
        ASSERT_EQ(VRSGetCameraCount(), 1);
        ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
        ASSERT_EQ(VRSInitCamera(0), VRS_OK);
        core = std::dynamic_pointer_cast<DpsCamera>(VRSCamerasManager::GetInstance()->AcquireCamera(0));
        ASSERT_TRUE(core);
    }
    void TearDown() override { VRSCloseCamera(0); }
    VRSDPSController& dps() { return *core->dpsController; }
    static std::vector<uint8_t> words(std::initializer_list<uint16_t> list) {
        std::vector<uint8_t> out;
        for (uint16_t w : list) {
            out.push_back(uint8_t(w));
            out.push_back(uint8_t(w >> 8));
        }
        return out;
    }
    // Reads the length field at offset 12 of the flash record. The comparison also needs a zero
    // byte after "HPC:", since the string is built up to the first terminator. The length includes
    // the four-byte pixel count, unlike the size reported to callers.
    uint32_t storedLength() {
        const std::vector<uint8_t> record = cam->model->flash(kHpcRecord, 64);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), "HPC:");
        uint32_t length;
        std::memcpy(&length, &record[12], 4);
        return length;
    }

    // Declared before core, so it is destroyed after it: the fixture lets go of the camera object
    // while the rig still exists.
    VirtualRig rig;
    RigCamera* cam = nullptr;
    std::shared_ptr<DpsCamera> core;
};

TEST_F(DeadPixelController, TableBytesFromABitmap) {
    // 6 x 3: dead at (1,0), (4,0) and (2,2); row 1 has none.
    std::vector<unsigned char> bitmap(18, 0);
    // Bitmap positions use the bitmap's own width of 6, so 14 is row 2, column 2. The value 200
    // shows that a nonzero byte other than 1 marks a pixel too.
    bitmap[1] = bitmap[4] = 1;
    bitmap[14] = 200;
    unsigned count = 0, bytes = 0;
    ASSERT_TRUE(core->DoMakeDPSByBitmap(bitmap.data(), 18, 6, 3, &count, &bytes));
    EXPECT_EQ(count, 3u);
    // The pixel count comes first as four bytes, low byte first. A row without dead pixels still
    // gets its mark and number, and one more mark closes the table: 2 + 4 * 3 rows + 2 * 3 pixels
    // = 20 bytes, 24 with the count.
    std::vector<uint8_t> want = {3, 0, 0, 0};
    for (uint8_t b : words({0xFFFF, 0, 1, 4, 0xFFFF, 1, 0xFFFF, 2, 2, 0xFFFF})) want.push_back(b);
    EXPECT_EQ(bytes, want.size() - 4) << "the reported size leaves out the count";
    EXPECT_EQ(storedLength(), want.size());
    EXPECT_EQ(cam->model->flash(kHpcData, want.size()), want);
    EXPECT_EQ(core->GetWriteDPSProgress(), 100);

    // Read back, the positions are full-sensor positions of the camera's width.
    ASSERT_TRUE(core->SetDPSEnable(true));
    EXPECT_EQ(core->dpsCount, 3);
    EXPECT_EQ(core->dpsTableBytes, int(bytes));
    std::vector<unsigned char> image(640 * 480, 7);
    ASSERT_TRUE(core->ReadDPSTableToImg(image.data(), int(image.size())));
    std::vector<unsigned char> expected(640 * 480, 0);
    expected[1] = expected[4] = expected[2 * 640 + 2] = 1;
    EXPECT_EQ(image, expected);
    EXPECT_FALSE(core->ReadDPSTableToImg(image.data(), int(image.size()) - 1));
    EXPECT_FALSE(core->DoMakeDPSByBitmap(bitmap.data(), 17, 6, 3, &count, &bytes)) << "one byte short";
}

// Dividing before adding loses the remainder in each frame: 1003 / 5 is 200, so five frames give
// 1000, not 1003. The hot pixel divides evenly, 13107 * 5 = 65535. The mean over the 64 pixels is
// (63 * 1000 + 65535) / 64 = 2008 after truncation.
TEST_F(DeadPixelController, DarkAveragesFramesByTheirCount) {
    const unsigned pixels = 64;
    std::vector<uint16_t> frame(pixels, 1003), dark(pixels, 0);
    frame[5] = 65535;
    core->SetMakeDark(true, 0);  // five frames
    auto* d = reinterpret_cast<unsigned char*>(dark.data());
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(core->IsMakingDark()) << i;
        dps().DoMakeDark(reinterpret_cast<unsigned char*>(frame.data()), d, pixels * 2);
    }
    EXPECT_FALSE(core->IsMakingDark()) << "stops by itself after five";
    EXPECT_EQ(dark[0], 5 * (1003 / 5)) << "each frame adds its value divided by the count";
    EXPECT_EQ(dark[5], 5 * (65535 / 5));
    EXPECT_EQ(dps().darkMean, int((63 * 1000 + 65535 / 5 * 5) / 64));
    dps().DoMakeDark(reinterpret_cast<unsigned char*>(frame.data()), d, pixels * 2);
    EXPECT_EQ(dark[0], 1000) << "nothing added once complete";

    // Saturation at 65535.
    core->SetMakeDark(true, 1);
    dps().DoMakeDark(reinterpret_cast<unsigned char*>(frame.data()), d, pixels * 2);
    EXPECT_EQ(dark[5], 65535);
}

TEST_F(DeadPixelController, TableFromADarkWithDerivedAndFixedThresholds) {
    const unsigned width = 64, height = 8;
    // One hot pixel and one cold one on a flat field of 1000. The mean stays near 1000.8, so the
    // derived threshold of about 1700 lies between the field and the hot pixel's 2000.
    std::vector<uint16_t> frame(width * height, 1000), dark(width * height, 0);
    frame[3 * width + 10] = 2000;
    frame[6 * width + 2] = 400;
    core->SetMakeDark(true, 1);
    dps().DoMakeDark(reinterpret_cast<unsigned char*>(frame.data()),
                     reinterpret_cast<unsigned char*>(dark.data()), width * height * 2);
    const auto* d = reinterpret_cast<const unsigned char*>(dark.data());
    unsigned count = 0, bytes = 0;
    ASSERT_TRUE(dps().WriteDPSTableToFlash(d, width * height * 2, width, height, &count, &bytes, core.get()));
    EXPECT_NEAR(double(dps().hotThreshold), 1700, 3);
    EXPECT_EQ(count, 1u) << "only the hot pixel without a cold threshold";
    // One mark and one row number for each of the 8 rows, one column and the closing mark: 2 + 32
    // + 2 = 36 bytes, or 40 stored with the count.
    EXPECT_EQ(bytes, 2 + 4 * height + 2);
    EXPECT_EQ(storedLength(), 4 + 2 + 4 * height + 2);
    // Skips the count (4), the three empty rows before it (3 * 4) and row 3's own mark (2),
    // landing on the row number at offset 18. The row 6 check below works the same way, since row
    // 3 is empty by then.
    const std::vector<uint8_t> row3 = cam->model->flash(kHpcData + 6 + 3 * 4, 6);
    EXPECT_EQ(row3, words({3, 10, 0xFFFF}));

    core->SetDPSColdPixThreshold(500, true);
    // One above the hot pixel's 2000, so it drops out and the cold pixel at 400, under the
    // threshold of 500, is the single entry.
    core->SetDPSHotPixThreshold(2001, true);
    ASSERT_TRUE(dps().WriteDPSTableToFlash(d, width * height * 2, width, height, &count, &bytes, core.get()));
    EXPECT_EQ(count, 1u) << "the cold pixel only";
    EXPECT_EQ(cam->model->flash(kHpcData + 6 + 6 * 4, 6), words({6, 2, 0xFFFF}));
    core->SetDPSColdPixThreshold(0, false);
    core->SetDPSHotPixThreshold(0, false);
    ASSERT_TRUE(dps().WriteDPSTableToFlash(d, width * height * 2, width, height, &count, &bytes, core.get()));
    EXPECT_EQ(count, 1u) << "unset: derived hot threshold, no cold one";
    EXPECT_FALSE(
        dps().WriteDPSTableToFlash(d, width * height * 2 - 2, width, height, &count, &bytes, core.get()));

    // A negative hot threshold is below every pixel: clamped to 0, never wrapped to the
    // top of the range where it would list no pixel at all.
    int negative = -5;
    _VRSBool yes = VRS_TRUE;
    ASSERT_EQ(VRSSetDPSHotPixThreshold(0, &negative, &yes), VRS_OK);
    EXPECT_EQ(dps().hotThreshold, 0u);
}

// A full row takes 4 + 2 * 1000 = 2004 bytes. With the count, 319 such rows, a part row of 4 + 2 *
// 357 and the closing mark, the total is 4 + 639276 + 718 + 2 = 640000. The part row gives up
// space for that mark; without it the table would end in an open row.
TEST_F(DeadPixelController, AFullTableEndsWithAClosedRow) {
    // 1000 x 400, all dead: 319 whole rows of 1000 fit, then 357 pixels of the next.
    std::vector<unsigned char> bitmap(1000 * 400, 1);
    unsigned count = 0, bytes = 0;
    ASSERT_TRUE(core->DoMakeDPSByBitmap(bitmap.data(), unsigned(bitmap.size()), 1000, 400, &count, &bytes));
    EXPECT_EQ(bytes + 4, VRSDPSController::kTableCapacity);
    EXPECT_EQ(count, 319u * 1000 + 357);
    EXPECT_EQ(storedLength(), VRSDPSController::kTableCapacity);
    EXPECT_EQ(cam->model->flash(kHpcData + 6 + 319 * 2004, 2), words({319}));
    // The stored table is bytes + 4 long, so this offset is its last word.
    EXPECT_EQ(cam->model->flash(kHpcData + bytes + 2, 2), words({0xFFFF})) << "the last row is closed";
}

TEST_F(DeadPixelController, OnlyFramesOfTheTranslatedSizeAreCorrected) {
    std::vector<unsigned char> bitmap(640 * 480, 0);
    bitmap[10 * 640 + 10] = bitmap[300 * 640 + 100] = 1;
    unsigned count = 0, bytes = 0;
    ASSERT_TRUE(core->DoMakeDPSByBitmap(bitmap.data(), unsigned(bitmap.size()), 640, 480, &count, &bytes));
    ASSERT_TRUE(core->SetDPSEnable(true));
    std::vector<uint16_t> full(640 * 480, 512);
    full[10 * 640 + 10] = 9000;
    core->FixDeadPixels(reinterpret_cast<unsigned char*>(full.data()), 640, 480, true);
    EXPECT_EQ(full[10 * 640 + 10], 512);
    // A frame of another size (one still in flight across a geometry change) is left alone.
    std::vector<uint16_t> small(320 * 240, 512);
    // In a 640-wide numbering the first marked pixel is position 6410, which a 320-wide frame
    // would read as (10,20), and the second, 192100, lies past its 76800 pixels. Using the table
    // on a frame of another size would therefore touch wrong pixels or memory beyond the frame.
    small[10 * 320 + 10] = 9000;
    core->FixDeadPixels(reinterpret_cast<unsigned char*>(small.data()), 320, 240, true);
    EXPECT_EQ(small[10 * 320 + 10], 9000);
    ASSERT_TRUE(core->SetDPSEnable(false));
    full[10 * 640 + 10] = 9000;
    core->FixDeadPixels(reinterpret_cast<unsigned char*>(full.data()), 640, 480, true);
    EXPECT_EQ(full[10 * 640 + 10], 9000) << "switched off";
}

TEST_F(DeadPixelController, BuildingIsRefusedWhileExposing) {
    std::vector<unsigned char> bitmap(640 * 480, 0);
    unsigned count = 0, bytes = 0;
    // Set by hand, so the refusal is tested without a running exposure; the same call succeeds
    // once the state is back to Idle.
    core->exposureState = ExposureState::Working;
    EXPECT_FALSE(core->DoMakeDPSByBitmap(bitmap.data(), unsigned(bitmap.size()), 640, 480, &count, &bytes));
    core->exposureState = ExposureState::Idle;
    EXPECT_TRUE(core->DoMakeDPSByBitmap(bitmap.data(), unsigned(bitmap.size()), 640, 480, &count, &bytes));
}

// --- End to end on a Merrow 455M ---

class DeadPixelsEndToEnd : public testing::Test {
  protected:
    static constexpr uint32_t kWidth = 9576, kHeight = 6388;

    void SetUp() override {
        // Without noise the model renders the same picture for the same settings, so delivered
        // frames can be compared value by value.
        cam = &rig.plug({.productId = 0x4555, .noise = false});
        ASSERT_EQ(VRSGetCameraCount(), 1);
        ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
        ASSERT_EQ(VRSInitCamera(0), VRS_OK);
        core = VRSCamerasManager::GetInstance()->AcquireCamera(0);
        ASSERT_TRUE(core);
        ASSERT_EQ(core->maxWidth, kWidth);
        ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, 0.001, VRS_FALSE), VRS_OK);
        ASSERT_EQ(VRSSetImageFormat(0, VRS_RAW16), VRS_OK);
    }
    void TearDown() override { VRSCloseCamera(0); }

    // Position and size are in output pixels, after binning: a bin 2 caller passes x0 / 2 for
    // sensor column x0. A failed ASSERT here leaves this helper but not the calling test.
    void geometry(int bin, bool hardBin, int x, int y, int w, int h) {
        ASSERT_EQ(VRSSetConfig_M(0, VRS_HARDWARE_BIN, hardBin ? 1 : 0, VRS_FALSE), VRS_OK);
        ASSERT_EQ(VRSSetImageBin(0, bin), VRS_OK);
        ASSERT_EQ(VRSSetImageSize(0, w, h), VRS_OK);
        ASSERT_EQ(VRSSetImageStartPos(0, x, y), VRS_OK);
    }
    // Takes one frame with the current geometry. It first gives an earlier capture up to two
    // seconds to end, and sizes the buffer from the core's own width and height, so geometry
    // changes have to be made before the call.
    std::vector<uint16_t> single(int timeoutMs = 30000) {
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (core->isCapturing && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
        EXPECT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
        std::vector<uint16_t> image(size_t(core->imgWidth) * core->imgHeight);
        EXPECT_EQ(VRSGetImageData(0, reinterpret_cast<unsigned char*>(image.data()), long(image.size() * 2),
                                  timeoutMs),
                  VRS_OK);
        return image;
    }
    // The picture as the camera sends it, before correction, for the settings in force now. Call
    // it before the next geometry change, or it describes another region than the frame under
    // test.
    std::vector<uint16_t> rendered() {
        const std::vector<uint8_t> raw = cam->model->render(cam->model->readout(), 0);
        std::vector<uint16_t> out(raw.size() / 2);
        std::memcpy(out.data(), raw.data(), raw.size());
        return out;
    }
    // The output pixels the camera builds from at least one marked sensor pixel.
    std::vector<uint32_t> deadInFrame(const std::vector<unsigned char>& bitmap) {
        const sim::ReadoutSettings r = cam->model->readout();
        const uint32_t w = r.outWidth(), h = r.outHeight(), span = r.fpgaBin * r.hwBin;
        std::vector<uint32_t> dead;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                bool any = false;
                // Maps an output pixel back to its first sensor column: the hardware offset counts
                // hardware-binned pixels, so it is added before multiplying by hwBin. With hwX
                // 100, fpgaBin 1 and hwBin 2, output column 5 starts at (100 + 5) * 2 = 210 and
                // covers 210 and 211.
                const uint32_t sx = (uint32_t(r.hwX) + x * r.fpgaBin) * r.hwBin;
                const uint32_t sy = (uint32_t(r.hwY) + y * r.fpgaBin) * r.hwBin;
                for (uint32_t dy = 0; dy < span && !any; ++dy)
                    for (uint32_t dx = 0; dx < span && !any; ++dx)
                        any = bitmap[size_t(sy + dy) * kWidth + sx + dx] != 0;
                // Row by row, so the list ascends; the binary search in corrected depends on that.
                if (any) dead.push_back(y * w + x);
            }
        return dead;
    }
    // Each dead pixel becomes the mean of its healthy neighbours (all of the test's
    // dead pixels have one).
    static std::vector<uint16_t> corrected(std::vector<uint16_t> image, uint32_t w, uint32_t h,
                                           const std::vector<uint32_t>& dead) {
        auto isDead = [&](uint32_t q) { return std::binary_search(dead.begin(), dead.end(), q); };
        // Healthy pixels are the sole sources and are not modified, so the order of correction
        // cannot change the result here.
        for (uint32_t p : dead) {
            const uint32_t x = p % w, y = p / w;
            uint32_t sum = 0, n = 0;
            auto add = [&](bool inside, uint32_t q) {
                if (inside && !isDead(q)) sum += image[q], ++n;
            };
            add(y > 0, p - w);
            add(y + 1 < h, p + w);
            add(x > 0, p - 1);
            add(x + 1 < w, p + 1);
            EXPECT_GT(n, 0u) << "at " << x << "," << y;
            if (n) image[p] = uint16_t(sum / n);
        }
        return image;
    }

    VirtualRig rig{false};
    RigCamera* cam = nullptr;
    std::shared_ptr<VRSCamera> core;
};

TEST_F(DeadPixelsEndToEnd, ABitmapTableCorrectsFramesThroughRegionAndBinChanges) {
    // Built with the seed the virtual camera's picture uses, so the hot pixels and stars listed
    // here are those in its frames.
    const sim::SkyRenderer sky(cam->model->model(), 0x5EED);
    const auto hot = std::find_if(sky.hotPixels().begin(), sky.hotPixels().end(), [](const auto& p) {
        return p.x >= 700 && p.x < 8800 && p.y >= 400 && p.y < 6000;
    });
    ASSERT_NE(hot, sky.hotPixels().end());
    const uint32_t hx = hot->x, hy = hot->y;
    // Rounds the start down to the sensor window's steps, 16 columns and 2 rows: hx = 1000 gives
    // 744, then 736. The hot pixel ends up 256 to 271 columns into the 512-wide region.
    const uint32_t x0 = (hx - 256) & ~15u, y0 = (hy - 128) & ~1u;
    struct Mark {
        uint32_t x, y;
    };
    // A bright star where a region may start (the sensor window moves in 16-pixel
    // steps): the pixel one column past that region's right edge, one row above the
    // star, is marked dead, so a mapping that took it in would land on the star at
    // the start of the next row and "correct" it.
    const auto edge =
        std::max_element(sky.stars().begin(), sky.stars().end(), [&](const auto& a, const auto& b) {
            // A star scores its brightness if its column is a multiple of 16 and it lies over 600
            // columns from the hot pixel, else 0. If no star qualifies, max_element still returns
            // one, hence the second look at its column afterwards.
            auto score = [&](const sim::SkyRenderer::Star& st) {
                const bool usable = st.x >= 700 && st.x < 8800 && st.y >= 400 && st.y < 6000 &&
                                    std::fabs(st.x - hx) > 600 &&
                                    std::fabs(std::fmod(st.x, 16.0) - 0.5) < 0.5;
                return usable ? st.rate : 0.0;
            };
            return score(a) < score(b);
        });
    ASSERT_TRUE(edge != sky.stars().end() && std::fabs(std::fmod(edge->x, 16.0) - 0.5) < 0.5);
    // With sy = 1000, ey is 900. The mark at column 512 of region row 99 would map to 99 * 512 +
    // 512 = 100 * 512 + 0, the first pixel of the star's row.
    const uint32_t ex = uint32_t(edge->x) & ~15u, sy = uint32_t(std::lround(edge->y)), ey = (sy - 100) & ~1u;
    // Covers a dead pair side by side, the region's first column, first row and last pixel, and
    // places just outside it. The entries must be distinct, as the expected count is the length of
    // this array.
    const Mark marks[] = {
        {hx, hy},
        {hx + 1, hy},
        {hx - 40, hy + 30},
        {hx + 5, hy - 21},
        {x0, hy + 10},
        {x0 + 511, y0 + 255},
        {x0 + 100, y0},
        {100, 100},
        // just outside the first region: left, below and above it
        {x0 - 1, hy + 14},
        {x0 + 200, y0 + 256},
        {x0 + 300, y0 - 1},
        {ex + 512, sy - 1},
    };
    std::vector<unsigned char> bitmap(size_t(kWidth) * kHeight, 0);
    for (const Mark& m : marks) bitmap[size_t(m.y) * kWidth + m.x] = 1;

    int dead = 0, size = 0;
    ASSERT_EQ(
        VRSDoMakeDPSByBitmap(0, bitmap.data(), int(bitmap.size()), int(kWidth), int(kHeight), &dead, &size),
        VRS_OK);
    EXPECT_EQ(dead, int(std::size(marks)));
    // Two bytes for the closing mark, four for each of the 6388 rows and two for each of the 12
    // marks: 25578.
    EXPECT_EQ(size, int(2 + 4 * kHeight + 2 * std::size(marks)));
    _VRSBool on = VRS_TRUE;
    ASSERT_EQ(VRSSetEnableDPS(0, &on), VRS_OK);
    int loaded = 0, loadedSize = 0;
    ASSERT_EQ(VRSDPSDeadPixelNumber(0, &loaded, &loadedSize), VRS_OK);
    EXPECT_EQ(loaded, dead);
    EXPECT_EQ(loadedSize, size);
    // Filled with 9, so a pixel the read leaves unwritten cannot pass for a 0 or 1.
    std::vector<unsigned char> image(bitmap.size(), 9);
    ASSERT_EQ(VRSReadDPSTableImg(0, image.data(), int(image.size())), VRS_OK);
    EXPECT_TRUE(image == bitmap) << "the table read back from flash lists the marked pixels";

    struct Case {
        int bin;
        bool hardBin;
        uint32_t x, y, w, h;
        bool aroundHotPixel = true;  // the region holds the hot pixel and marks
    };
    // The bin 2 regions cover the same 512 x 256 sensor pixels as the first case, the bin 3 one
    // 480 x 240 of them. An output pixel counts as dead if one of the sensor pixels behind it is
    // marked.
    const Case cases[] = {
        {1, false, x0, y0, 512, 256},
        {1, false, x0 + 64, y0 + 32, 512, 256},  // a region change moves the pixels in the frame
        {2, false, x0 / 2, y0 / 2, 256, 128},
        {2, true, x0 / 2, y0 / 2, 256, 128},
        {3, true, x0 / 3, y0 / 3, 160, 80},
        {1, false, ex, ey, 512, 256, false},  // no mark inside: the star stays as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "bin " << c.bin << (c.hardBin ? " hw" : "") << " at " << c.x << "," << c.y);
        geometry(c.bin, c.hardBin, int(c.x), int(c.y), int(c.w), int(c.h));
        const std::vector<uint16_t> frame = single();
        const std::vector<uint16_t> raw = rendered();
        ASSERT_EQ(frame.size(), raw.size());
        const std::vector<uint32_t> inFrame = deadInFrame(bitmap);
        const std::vector<uint16_t> want = corrected(raw, core->imgWidth, core->imgHeight, inFrame);
        // Guards against an empty comparison: if no listed pixel fell into the region, frame and
        // raw would agree without a correction.
        if (c.aroundHotPixel) {
            EXPECT_GE(inFrame.size(), 3u);
            EXPECT_NE(want, raw) << "the hot pixel is among the corrected ones";
        }
        EXPECT_TRUE(frame == want) << "listed pixels hold their neighbours' mean, the others are untouched";
    }

    // Switched off, frames come as the camera sends them.
    _VRSBool off = VRS_FALSE;
    ASSERT_EQ(VRSSetEnableDPS(0, &off), VRS_OK);
    EXPECT_TRUE(single() == rendered());
}

TEST_F(DeadPixelsEndToEnd, AveragedDarkFramesFindTheHotPixels) {
    // The full sensor at bin 1, so an index into the dark is also a sensor position and can be
    // compared with the table image.
    geometry(1, false, 0, 0, int(kWidth), int(kHeight));
    _VRSBool on = VRS_TRUE, making = VRS_FALSE;
    int frames = 2, used = 0;
    ASSERT_EQ(VRSSetMakeDark(0, &on, &frames, &used), VRS_OK);
    ASSERT_EQ(used, 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(VRSIsMakingDark(0, &making), VRS_OK);
        EXPECT_EQ(making, VRS_TRUE) << i;
        single(30000);
    }
    ASSERT_EQ(VRSIsMakingDark(0, &making), VRS_OK);
    EXPECT_EQ(making, VRS_FALSE) << "complete after two frames";

    // Every frame is the same picture: the dark is twice each value halved.
    std::vector<uint16_t> want = rendered();
    // Halving drops the lowest bit before the two frames are added, so 1001 becomes 1000.
    for (uint16_t& v : want) v = uint16_t(2 * (v / 2));
    std::vector<uint16_t> dark(want.size());
    ASSERT_EQ(VRSReadDarkBuffer(0, reinterpret_cast<unsigned char*>(dark.data()), int(dark.size() * 2)),
              VRS_OK);
    ASSERT_TRUE(dark == want);

    // A threshold just below the faintest hot pixel, well above the sky.
    const sim::SkyRenderer sky(cam->model->model(), 0x5EED);
    // Taken from the dark itself, so the faintest hot pixel sits exactly on the threshold and must
    // still be listed; the expected map uses >= for that reason.
    uint16_t threshold = 65535;
    for (const auto& p : sky.hotPixels()) threshold = std::min(threshold, dark[size_t(p.y) * kWidth + p.x]);
    std::vector<uint16_t> sample;
    // About 6100 evenly spaced samples of the 61 million pixels are enough for a median, and
    // nth_element places it without a full sort.
    for (size_t i = 0; i < dark.size(); i += 9973) sample.push_back(dark[i]);
    std::nth_element(sample.begin(), sample.begin() + sample.size() / 2, sample.end());
    ASSERT_GT(threshold, sample[sample.size() / 2] * 3 / 2) << "hot pixels stand out of the sky";

    int value = threshold, dead = 0, size = 0;
    _VRSBool set = VRS_TRUE;
    ASSERT_EQ(VRSSetDPSHotPixThreshold(0, &value, &set), VRS_OK);
    ASSERT_EQ(VRSDoMakeDPS(0, &dead, &size), VRS_OK);
    std::vector<unsigned char> wantMap(dark.size(), 0);
    for (size_t i = 0; i < dark.size(); ++i) wantMap[i] = dark[i] >= threshold;
    const int listed = int(std::count(wantMap.begin(), wantMap.end(), 1));
    // Keeps the table within its capacity: 100000 pixels would need 2 + 4 * 6388 + 200000 = 225554
    // bytes, so the size check below is not affected by a cut-off table.
    ASSERT_LT(listed, 100000) << "stars and hot pixels only";
    EXPECT_EQ(dead, listed);
    EXPECT_EQ(size, int(2 + 4 * kHeight + 2 * listed));

    ASSERT_EQ(VRSSetEnableDPS(0, &on), VRS_OK);
    std::vector<unsigned char> map(dark.size());
    ASSERT_EQ(VRSReadDPSTableImg(0, map.data(), int(map.size())), VRS_OK);
    EXPECT_TRUE(map == wantMap);
    for (const auto& p : sky.hotPixels()) EXPECT_EQ(map[size_t(p.y) * kWidth + p.x], 1) << p.x << "," << p.y;
}

// The geometry calls (no camera lock) translate the table while the image call
// corrects frames with it: with a large table each region change still completes
// between two frames, however fast the reader takes them, and the frames after
// the last change are corrected for the last region.
TEST_F(DeadPixelsEndToEnd, GeometryChangesRaceTheCorrection) {
    // A checkerboard over the corner: a large table, and every listed pixel keeps
    // four healthy neighbours.
    std::vector<unsigned char> bitmap(size_t(kWidth) * kHeight, 0);
    // The board reaches past the furthest region used below, which ends at column 32 + 512 = 544
    // and row 8 + 256 = 264, so half of the pixels are listed at each start position. Either kind
    // of row holds 280 marks, 140000 in total.
    for (uint32_t y = 0; y < 500; ++y)
        for (uint32_t x = y % 2; x < 560; x += 2) bitmap[size_t(y) * kWidth + x] = 1;
    int dead = 0, size = 0;
    ASSERT_EQ(
        VRSDoMakeDPSByBitmap(0, bitmap.data(), int(bitmap.size()), int(kWidth), int(kHeight), &dead, &size),
        VRS_OK);
    ASSERT_EQ(dead, 560 * 500 / 2);
    _VRSBool on = VRS_TRUE;
    ASSERT_EQ(VRSSetEnableDPS(0, &on), VRS_OK);
    geometry(1, false, 0, 0, 512, 256);
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);

    // Guards stop and delivered, which the reader and the test thread share.
    std::mutex mutex;
    std::condition_variable delivery;
    bool stop = false;
    uint64_t delivered = 0;
    std::thread reader([&] {
        // Stays large enough throughout, because the loop below moves the region without resizing
        // it.
        std::vector<unsigned char> image(512 * 256 * 2);
        for (;;) {
            {
                // Released before the image call, so a wait for a frame does not block the test
                // thread.
                std::lock_guard lock(mutex);
                if (stop) return;
            }
            // The 200 ms limit lets the reader look at stop regularly; a call without a frame is
            // simply tried again.
            if (VRSGetImageData(0, image.data(), long(image.size()), 200) != VRS_OK) continue;
            std::lock_guard lock(mutex);
            ++delivered;
            delivery.notify_all();
        }
    });
    // Waits for the reader's next frame; the limit is only there so that a camera
    // that stops streaming fails the test instead of hanging it.
    const auto nextFrame = [&] {
        std::unique_lock lock(mutex);
        // Read under the lock, so a frame delivered between this line and the wait is still
        // counted as newer.
        const uint64_t seen = delivered;
        return delivery.wait_for(lock, 60s, [&] { return delivered > seen; });
    };
    bool streamed = nextFrame();
    int x = 0, y = 0;
    for (int i = 0; i < 40 && streamed; ++i) {
        // Steps through 15 start positions in the window's steps of 16 columns and 2 rows. The
        // last turn, i = 39, ends at x = 0, y = 8, which differs from the starting region.
        x = (i % 3) * 16;
        y = (i % 5) * 2;
        ASSERT_EQ(VRSSetImageStartPos(0, x, y), VRS_OK);
        streamed = nextFrame();
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    // Joined before the result is asserted: the reader uses locals of this test by reference, and
    // leaving the scope with a joinable std::thread would terminate the process.
    reader.join();
    ASSERT_TRUE(streamed) << "frames kept coming through the region changes";
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);

    int gotX = -1, gotY = -1;
    ASSERT_EQ(VRSGetImageStartPos(0, &gotX, &gotY), VRS_OK);
    EXPECT_EQ(gotX, x);
    EXPECT_EQ(gotY, y);
    // A fresh frame after streaming has stopped, so it belongs to the last region and not to one
    // that was still in flight.
    const std::vector<uint16_t> frame = single();
    const std::vector<uint32_t> inFrame = deadInFrame(bitmap);
    // The checkerboard lists half of the region, 65536 pixels; asking for a quarter is enough to
    // show that the comparison below covers many corrections.
    ASSERT_GE(inFrame.size(), 512u * 256 / 4);
    EXPECT_TRUE(frame == corrected(rendered(), core->imgWidth, core->imgHeight, inFrame));
}

}  // namespace
}  // namespace vrs::test
