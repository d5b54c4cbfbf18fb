// The payload of every frame: FrameStream's pattern for sensors not modelled, else
// the sky as the sensor reads it out and the FPGA bins and formats it, with noise
// when asked for.
//
// The noise-free payload of a readout is rendered once, on a thread of its own as
// soon as the registers describe a new readout (a full frame takes a good part of a
// second), and kept: without noise it is served as it is, frame after frame; noise
// is added per frame from a table. The owner asks ready() before fill() and is
// called back when a rendering it waits for is done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "NoiseTable.h"
#include "ProductModel.h"
#include "ReadoutSettings.h"
#include "SkyRenderer.h"

namespace vrs::sim {

class FrameRenderer {
  public:
    // A window beyond this many pixels is sent as zeros rather than rendered.
    static constexpr size_t kMaxWindowPixels = size_t{1} << 27;
    // Up to this many pixels a rendering is quick enough for the bus thread.
    static constexpr size_t kQuickPixels = size_t{1} << 22;
    // In a two-readout HDR frame the second readout's exposure is this fraction of the first's.
    static constexpr double kHdrExposureRatio = 16;

    // A pattern costs no more than sending it.
    static bool quick(const ReadoutSettings& s) {
        return s.pattern || size_t{s.width} * s.height <= kQuickPixels;
    }

    FrameRenderer(const ProductModel& model, uint32_t seed, bool noise);
    ~FrameRenderer();  // joins the rendering thread
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // Frame `number`'s payload, computed afresh on the caller's thread.
    std::vector<uint8_t> payload(const ReadoutSettings& settings, uint32_t number) const;

    // Renders `settings` in the background unless it is ready or on its way; a newer
    // request replaces an older one.
    void prepare(const ReadoutSettings& settings);
    bool ready(const ReadoutSettings& settings) const;
    // Called, from the rendering thread, when a rendering is done.
    void setOnReady(std::function<void()> onReady);

    // Frame `number`'s payload into `frame` from byte `offset` on, `frame` sized to
    // offset + payload + `trailer`; renders here unless ready(settings). Bytes outside the payload
    // (the envelope) are kept while the frame size stays. Returns the pixel sum.
    uint32_t fill(const ReadoutSettings& settings, uint32_t number, std::vector<uint8_t>& frame,
                  size_t offset, size_t trailer);

    // Stops a rendering under way and lets go of the rendered payload, as if nothing
    // had been rendered yet (a bench measuring the process's memory).
    void forget();

    // Noise-free payloads rendered for fill(), in the background or in place.
    unsigned renderings() const {
        std::lock_guard lock(mutex_);
        return renderings_;
    }

  private:
    // Empty when cancelled (`cancelled` returns true) part-way.
    std::vector<uint8_t> noiseFree(const ReadoutSettings& settings,
                                   const std::function<bool()>& cancelled) const;
    void work(std::stop_token stop);

    const SkyRenderer sky_;
    const NoiseTable noiseTable_;
    const bool noise_;

    mutable std::mutex mutex_;
    std::condition_variable_any asked_;
    std::condition_variable_any idle_;  // busy_ went false
    bool busy_ = false;                 // the worker renders, the lock released
    std::optional<ReadoutSettings> wanted_;
    std::atomic<uint64_t> generation_{0};  // of wanted_: a rendering of an older one stops
    std::function<void()> onReady_;
    // Noise-free payload of cachedFor_, and its sum.
    std::optional<ReadoutSettings> cachedFor_;
    std::vector<uint8_t> base_;
    uint32_t baseSum_ = 0;
    unsigned renderings_ = 0;
    // What the frame passed to fill() holds now.
    const std::vector<uint8_t>* filled_ = nullptr;
    std::optional<ReadoutSettings> filledFor_;
    std::optional<uint32_t> filledNoiseFrame_;

    std::jthread worker_;  // last: joined before the members it uses go
};

}  // namespace vrs::sim
