/*
 * Turns wake calls into idle callbacks on a GLib main context. post() takes a strong reference
 * from the weak one and hands it, with a shared pointer to the relay, to a source that dispatch()
 * later serves. The queued_ flag lets one callback wait at a time, and the mutex guards context_.
 * A post before setContext() is dropped, not remembered.
 */
#include "WakeRelay.h"

namespace vrs::sim {

struct WakeRelay::Pending {
    std::shared_ptr<WakeRelay> relay;
    GObject* target;  // strong
};

std::shared_ptr<WakeRelay> WakeRelay::create(GObject* target, Run run) {
    return std::shared_ptr<WakeRelay>(new WakeRelay(target, run));
}

WakeRelay::WakeRelay(GObject* target, Run run) : run_(run) {
    g_weak_ref_init(&target_, target);
}

WakeRelay::~WakeRelay() {
    g_weak_ref_clear(&target_);
    if (context_) g_main_context_unref(context_);
}

void WakeRelay::setContext(GMainContext* context) {
    std::lock_guard lock(mutex_);
    if (!context_ && context) context_ = g_main_context_ref(context);
}

void WakeRelay::post() {
    if (queued_.exchange(true)) return;
    std::lock_guard lock(mutex_);
    auto* target = static_cast<GObject*>(g_weak_ref_get(&target_));
    if (!context_ || !target) {
        if (target) g_object_unref(target);
        // Without this reset the early exit would leave the flag set, and later posts would return
        // at the top.
        queued_ = false;
        return;
    }
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    // The destroy notify frees Pending and the target reference even if the source is destroyed
    // before it runs.
    g_source_set_callback(source, dispatch, new Pending{shared_from_this(), target}, [](gpointer p) {
        auto* pending = static_cast<Pending*>(p);
        g_object_unref(pending->target);
        delete pending;
    });
    g_source_attach(source, context_);
    g_source_unref(source);
}

gboolean WakeRelay::dispatch(gpointer p) {
    auto* pending = static_cast<Pending*>(p);
    // Cleared first: a wake during the retry queues another one.
    pending->relay->queued_ = false;
    pending->relay->run_(pending->target);
    return G_SOURCE_REMOVE;
}

}  // namespace vrs::sim
