// Noisy-point removal. For every pixel the exact median of its 3x3
// (or 5x5) neighbourhood among pixels of the same colour plane; a histogram
// of |median - pixel| per plane gives the threshold that lets at most
// thrRatio of the plane's pixels be corrected; exactly those are replaced by
// their median. Processing allocates nothing: the median buffer belongs to the
// caller (the camera), the histograms and the window are members.
#pragma once

#include <cstdint>
#include <memory>

namespace ZRN_NoiseRemoval {

enum ModeType : int {
    MODE_MEDIAN_3X3 = 0,  // the camera core always selects this
    MODE_MEDIAN_5X5 = 1,
    MODE_FIX = 2,  // default of fixMode; not used by the operations
};

// The plane being processed (by position only, whatever the filter layout).
enum BayerChType : int {
    CH_MONO = 0,      // whole image
    CH_DIAG_0 = 1,    // even row, even column
    CH_OFF_DIAG = 2,  // row + column odd
    CH_DIAG_1 = 3,    // odd row, odd column
};

template <class T>
class Median3x3Job;

class NoisyPointProc {
  public:
    NoisyPointProc();
    ~NoisyPointProc();

    // A ratio above 0.05 becomes 0.05. workBuf needs maxRows * maxCols entries
    // and is not owned.
    void ProcParamSet(ModeType mode, ModeType fixMode, float thrRatio, unsigned short maxRows,
                      unsigned short maxCols, unsigned short* workBuf);
    // bitMask = 0xFFFF << (16 - bitDepth), bitDepth first limited to 10..16.
    void ImgParamSet(unsigned short rows, unsigned short cols, bool is16Bit, unsigned char bitDepth,
                     bool isColor);
    int ImgProc(unsigned short rows, unsigned short cols, bool is16Bit, unsigned char bitDepth, bool isColor,
                void* buf);
    // Number of pixels corrected; 0 when nothing was done (image smaller than
    // 32 x 32 or larger than maxRows x maxCols, no work buffer, unknown mode).
    int ImgProc(void* buf);
    int NoisyPointRemove(BayerChType ch, void* buf);  // one plane by `mode`
    int ColorNoisyPointRemove(void* buf);             // planes 1, 2, 3: sum of their counts
    int Median3x3Proc(BayerChType ch, void* buf);
    int Median5x5Proc(BayerChType ch, void* buf);
    // Threshold of plane ch from its histogram (after a median pass).
    int ThrCalc(BayerChType ch);

    // Sorting primitives (exact).
    template <class T>
    static void Sqrt3(T& a, T& b, T& c);  // sorts three values ascending
    template <class T>
    static void Sqrt5(T* v);  // sorts five values ascending
    // Median of nine values given as three sorted columns (lo, mid, hi each).
    template <class T>
    static T Median3x3Calc(const T lo[3], const T mid[3], const T hi[3]);
    // Median of 25 values whose rows of five are sorted (Sqrt5); w is reordered.
    template <class T>
    static T Median5x5Calc(T* w);
    // Median of 25 arbitrary values: sorts the rows of five, then Median5x5Calc.
    template <class T>
    static T _Median5x5Calc(T* w);

    // Read access for callers and tests.
    float ThrRatio() const { return thrRatio; }
    unsigned short BitMask() const { return bitMask; }
    ModeType Mode() const { return mode; }
    ModeType FixMode() const { return fixMode; }
    unsigned short Rows() const { return rows; }
    unsigned short Cols() const { return cols; }
    const int32_t* Histogram(BayerChType ch) const { return hist + HistIndex(ch) * 65536; }

  private:
    static int HistIndex(BayerChType ch) { return ch == CH_OFF_DIAG ? 1 : (ch == CH_DIAG_1 ? 2 : 0); }
    void PlaneSize(BayerChType ch, int& R, int& C) const;
    void ClearHist(int index);
    int PlaneLimit(BayerChType ch) const;  // N of ThrCalc: pixels of plane ch that may be corrected

    template <class T>
    int Median3x3Find(const bool planes[4],
                      T* buf);  // 3x3 pass, thresholds and correction of the chosen planes
    template <class T>
    friend class Median3x3Job;  // the steps of Median3x3Find
    template <class T>
    int Median5x5Find(BayerChType ch, T* buf);
    template <class T>
    int PixCor(BayerChType ch, T* buf, int thr);  // correction of one plane (generic walk)

    float thrRatio;
    unsigned short maxRows, maxCols;
    unsigned short rows, cols;
    unsigned short bitMask;
    ModeType mode;
    ModeType fixMode;
    uint8_t isColor;
    uint8_t is16Bit;
    unsigned short* workBuf;  // not owned; medians, in image layout (rows x cols)
    unsigned short window[25];
    // One histogram per plane (0/1, 2, 3): the three colour planes of a frame
    // are measured in one pass over the image. After a 3x3 pass a plane's
    // histogram is exact for every deviation at or above the threshold (the
    // only entries ThrCalc reads); lower entries may be left at 0 (see the
    // implementation note in the source).
    int32_t hist[3 * 65536];
    int32_t* Hist(int index) { return hist + index * 65536; }
    // Deviations of one row chunk waiting to be counted (512 + 16 entries).
    uint32_t hitBuf[528];
    // The 3x3 passes run in bands on the worker pool; each band counts into a
    // histogram of its own (one band uses `hist` and `hitBuf`), added up after
    // the pass. Sized once by ProcParamSet for the pool, never per frame.
    struct BandScratch {
        int32_t hist[3 * 65536];
        uint32_t hits[528];
    };
    std::unique_ptr<BandScratch[]> bandScratch;
    int bandScratchCount = 0;
};

}  // namespace ZRN_NoiseRemoval
