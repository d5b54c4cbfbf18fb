/*
 * Renders noise-free payloads on a worker thread, caches the latest one and copies it into
 * outgoing frames. prepare() records the wanted settings and wakes the worker, which publishes its
 * result under mutex_ as base_, baseSum_ and cachedFor_; fill() then copies from that cache and
 * adds noise per frame. generation_ ties these together: raising it makes a rendering under way
 * stop and its result be thrown away. payload() bypasses the cache and the lock altogether.
 */
#include "FrameRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "FpgaOutput.h"
#include "FrameStream.h"

namespace vrs::sim {

namespace {

// Drivers program a readout in a burst of requests: render what the burst ends with.
constexpr auto kSettle = std::chrono::milliseconds(5);

}  // namespace

FrameRenderer::FrameRenderer(const ProductModel& model, uint32_t seed, bool noise)
    : sky_(model, seed), noiseTable_(seed), noise_(noise) {}

// The stop request ends both the waits that take the stop token and, through the cancel callback,
// a rendering under way.
FrameRenderer::~FrameRenderer() {
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

std::vector<uint8_t> FrameRenderer::noiseFree(const ReadoutSettings& s,
                                              const std::function<bool()>& cancelled) const {
    if (s.pattern) {
        std::vector<uint8_t> out(size_t(s.payloadBytes));
        // Only whole words are written, so up to three bytes at the end of an odd-sized payload
        // stay zero.
        for (size_t i = 0; i + 4 <= out.size(); i += 4) {
            const uint32_t w = FrameStream::patternWord(i / 4);
            for (int b = 0; b < 4; ++b) out[i + b] = uint8_t(w >> (8 * b));
        }
        return out;
    }
    if (size_t{s.width} * s.height > kMaxWindowPixels) return std::vector<uint8_t>(size_t(s.payloadBytes), 0);
    if (s.hdrMerge) {
        // The two readouts of one frame, the short one a fixed fraction of the long.
        ReadoutSettings single = s;
        single.hdrMerge = false;
        // The height covers both readouts: 2000 rows stand for two windows of 1000, and the merged
        // frame is formatted with the halved height too.
        single.height = s.height / 2;
        const auto longer = sky_.window(single, cancelled);
        single.exposureUs = s.exposureUs / kHdrExposureRatio;
        const auto shorter = sky_.window(single, cancelled);
        single.exposureUs = s.exposureUs;
        // A window of another size than asked for counts as cancelled; merging or binning it would
        // read past its end.
        if (longer.size() != size_t{single.width} * single.height || shorter.size() != longer.size())
            return {};
        return FpgaOutput::payload(FpgaOutput::hdrMerge(longer, shorter, s), single);
    }
    auto window = sky_.window(s, cancelled);
    if (window.size() != size_t{s.width} * s.height) return {};
    return FpgaOutput::payload(window, s);
}

std::vector<uint8_t> FrameRenderer::payload(const ReadoutSettings& s, uint32_t number) const {
    std::vector<uint8_t> out = noiseFree(s, {});
    if (noise_ && !s.pattern) noiseTable_.apply(out.data(), out.size(), s, sky_.aduPerElectron(s), number);
    return out;
}

void FrameRenderer::prepare(const ReadoutSettings& s) {
    {
        std::lock_guard lock(mutex_);
        // wanted_ stays set while the worker renders, so asking again for the same settings does
        // not restart the work.
        if (cachedFor_ == s || wanted_ == s) return;
        wanted_ = s;
        // Makes the cancel callback of a rendering already under way return true, so the worker
        // soon turns to the new settings.
        ++generation_;
        // Started on first use: most cameras in a test never stream.
        if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
    }
    asked_.notify_one();
}

bool FrameRenderer::ready(const ReadoutSettings& s) const {
    std::lock_guard lock(mutex_);
    return cachedFor_ == s;
}

void FrameRenderer::setOnReady(std::function<void()> onReady) {
    std::lock_guard lock(mutex_);
    onReady_ = std::move(onReady);
}

void FrameRenderer::work(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!wanted_) {
            asked_.wait(lock, stop, [this] { return wanted_.has_value(); });
            continue;
        }
        // Let the burst of requests settle.
        const uint64_t seen = generation_;
        // True means that a newer request arrived within the settling time, so the wait starts
        // over with that one.
        if (asked_.wait_for(lock, stop, kSettle, [&] { return generation_ != seen; })) continue;

        // Copied under the lock, since prepare() may replace wanted_ while the rendering runs
        // without it. The callback reads generation_ unlocked as well, which is why that is
        // atomic.
        const ReadoutSettings s = *wanted_;
        const uint64_t generation = generation_;
        busy_ = true;
        lock.unlock();
        std::vector<uint8_t> base =
            noiseFree(s, [&] { return stop.stop_requested() || generation_ != generation; });
        const bool done = stop.stop_requested() || generation_ == generation;
        const uint32_t sum = done ? FpgaOutput::pixelSum(base.data(), base.size(), s.is16Bit) : 0;
        lock.lock();
        busy_ = false;
        idle_.notify_all();
        // Compared again under the lock: a prepare() or forget() may have come in after the
        // unlocked check above, and a stale result must not enter the cache.
        if (!done || generation_ != generation) continue;
        base_ = std::move(base);
        baseSum_ = sum;
        ++renderings_;
        cachedFor_ = s;
        filledFor_.reset();
        wanted_.reset();
        // Copied, then called with the lock released, so that the callback can use ready() or
        // fill(), which take the same non-recursive mutex.
        const auto onReady = onReady_;
        lock.unlock();
        if (onReady) onReady();
        lock.lock();
    }
}

void FrameRenderer::forget() {
    std::unique_lock lock(mutex_);
    wanted_.reset();
    ++generation_;
    // The worker gives up because of the new generation. Waiting for it keeps its buffer from
    // outliving this call.
    idle_.wait(lock, [this] { return !busy_; });
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(base_);
    baseSum_ = 0;
    cachedFor_.reset();
    filledFor_.reset();
    filledNoiseFrame_.reset();
}

uint32_t FrameRenderer::fill(const ReadoutSettings& s, uint32_t number, std::vector<uint8_t>& frame,
                             size_t offset, size_t trailer) {
    std::lock_guard lock(mutex_);
    // The lock is held for the whole rendering, so other callers that need it wait until it is
    // done.
    if (cachedFor_ != s) {  // not prepared: render here rather than send a wrong frame
        base_ = noiseFree(s, {});
        baseSum_ = FpgaOutput::pixelSum(base_.data(), base_.size(), s.is16Bit);
        ++renderings_;
        cachedFor_ = s;
        filledFor_.reset();
    }
    const bool noisy = noise_ && !s.pattern;
    // The payload can stay as it is when the same vector was filled last, for the same settings
    // and size, and with noise also for the same frame number. Without noise, a run of frames
    // therefore costs one copy per buffer change.
    const bool current = filled_ == &frame && filledFor_ == s &&
                         frame.size() == offset + base_.size() + trailer &&
                         (!noisy || filledNoiseFrame_ == number);
    if (current)
        return noisy ? FpgaOutput::pixelSum(frame.data() + offset, base_.size(), s.is16Bit) : baseSum_;

    frame.resize(offset + base_.size() + trailer);
    filled_ = &frame;
    filledFor_ = s;
    // Noise is added in place, so a new number needs a fresh copy of the clean payload; until the
    // noise is in, the frame counts as holding none.
    filledNoiseFrame_.reset();
    uint8_t* payload = frame.data() + offset;
    // A readout of no pixels (registers set at random) has no picture to copy.
    if (!base_.empty()) std::memcpy(payload, base_.data(), base_.size());
    if (!noisy) return baseSum_;
    noiseTable_.apply(payload, base_.size(), s, sky_.aduPerElectron(s), number);
    filledNoiseFrame_ = number;
    return FpgaOutput::pixelSum(payload, base_.size(), s.is16Bit);
}

}  // namespace vrs::sim
