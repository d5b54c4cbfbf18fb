// Carries a device's "data is ready" from any thread to the engine's worker thread,
// coalescing bursts into one retry. Holds the engine weakly: a device may keep its
// wake function longer than the bus keeps the engine.
#pragma once

#include <glib-object.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace vrs::sim {

class WakeRelay : public std::enable_shared_from_this<WakeRelay> {
  public:
    using Run = void (*)(GObject* target);

    // `run` is called on the worker context with a strong reference to `target`.
    static std::shared_ptr<WakeRelay> create(GObject* target, Run run);
    ~WakeRelay();
    WakeRelay(const WakeRelay&) = delete;
    WakeRelay& operator=(const WakeRelay&) = delete;

    // The worker context becomes known when the first client connects.
    void setContext(GMainContext* context);
    void post();

  private:
    WakeRelay(GObject* target, Run run);
    struct Pending;
    static gboolean dispatch(gpointer pending);

    GWeakRef target_;
    Run run_;
    std::mutex mutex_;
    GMainContext* context_ = nullptr;
    std::atomic<bool> queued_{false};
};

}  // namespace vrs::sim
