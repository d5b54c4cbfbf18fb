// Noisy-point removal computed straight from its definition: one plane after
// another, each with its own median buffer in plane layout, medians by sorting.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace noise_reference {

// Replaces pixels that differ too much from the median of their own plane, the slow and plain way.
// RefProc runs RefPlaneProc once for a mono image or once for each of three colour planes, and
// RefPlane maps plane positions to image positions. The planes share no pixels, so their order
// does not change the result. The image is edited in place and the number of replaced pixels
// returned.
struct RefPlane {
    int ch, R, C, cols;
    size_t Index(int r, int c) const {
        if (ch == 1) return (size_t)(2 * r) * cols + 2 * c;
        if (ch == 3) return (size_t)(2 * r + 1) * cols + 2 * c + 1;
        if (ch == 2) return (size_t)r * cols + 2 * c + ((r % 2 == 0) ? 1 : 0);
        return (size_t)r * cols + c;
    }
};

template <class T>
inline int RefPlaneProc(std::vector<T>& img, int rows, int cols, int ch, int mode, float ratio) {
    RefPlane P{ch, rows, cols, cols};
    if (ch == 1 || ch == 3) P.R = rows / 2, P.C = cols / 2;
    if (ch == 2) P.R = rows, P.C = cols / 2;
    const int b = mode == 0 ? 1 : 2;
    const int top = sizeof(T) == 2 ? 65535 : 255;
    // The medians are all taken before any pixel changes, so a replacement cannot influence its
    // neighbours' medians.
    std::vector<int> med((size_t)P.R * P.C, 0), hist(top + 1, 0);
    for (int r = b; r <= P.R - 1 - b; ++r)
        for (int c = b; c <= P.C - 1 - b; ++c) {
            std::vector<int> v;
            for (int dr = -b; dr <= b; ++dr)
                for (int dc = -b; dc <= b; ++dc) v.push_back(img[P.Index(r + dr, c + dc)]);
            std::sort(v.begin(), v.end());
            const int m = v[v.size() / 2];
            med[(size_t)r * P.C + c] = m;
            ++hist[std::abs(m - (int)img[P.Index(r, c)])];
        }
    int N = (int)((float)(rows * cols) * ratio);
    if (ch == 1 || ch == 3) N >>= 2;
    if (ch == 2) N >>= 1;
    int thr = 1;
    long long sum = 0;
    // Finds the largest difference at which more than N pixels have been counted. With N = 3, two
    // pixels at 200 and three at 150, the sum goes 2, then 5, so the threshold is 150 and only
    // differences above it are replaced.
    for (int v = top; v >= 1; --v) {
        sum += hist[v];
        if (sum > N) {
            thr = v;
            break;
        }
    }
    auto M = [&](int r, int c) -> int& { return med[(size_t)r * P.C + c]; };
    for (int c = b; c <= P.C - 1 - b; ++c)
        for (int k = 0; k < b; ++k) M(k, c) = M(b, c), M(P.R - 1 - k, c) = M(P.R - 1 - b, c);
    // Runs after the rows above are filled, over every row, so the corners receive a median too.
    for (int r = 0; r < P.R; ++r)
        for (int k = 0; k < b; ++k) M(r, k) = M(r, b), M(r, P.C - 1 - k) = M(r, P.C - 1 - b);
    int count = 0;
    for (int r = 0; r < P.R; ++r)
        for (int c = 0; c < P.C; ++c) {
            const size_t i = P.Index(r, c);
            if (std::abs(M(r, c) - (int)img[i]) > thr) img[i] = (T)M(r, c), ++count;
        }
    return count;
}

template <class T>
inline int RefProc(std::vector<T>& img, int rows, int cols, bool colour, int mode, float ratio = 0.01f) {
    if (!colour) return RefPlaneProc(img, rows, cols, 0, mode, ratio);
    int n = 0;
    for (int ch = 1; ch <= 3; ++ch) n += RefPlaneProc(img, rows, cols, ch, mode, ratio);
    return n;
}

}  // namespace noise_reference
