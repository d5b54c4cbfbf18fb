/*
 * Connects umockdev's GObject interface to UsbfsDispatcher. The handler type forwards ioctls,
 * connects and disconnects, and owns the dispatcher and the wake relay until it is finalized.
 * UsbfsEngine builds the handler, fills in both pointers and passes control calls on. A device
 * with new data posts to the relay, which carries the worker's main context and the function that
 * pumps the dispatcher.
 */
#include "UsbfsEngine.h"

#include <umockdev.h>

// The GObject type: a final subclass of UMockdevIoctlBase holding the dispatcher.
G_BEGIN_DECLS
#define VRS_TYPE_USBFS_HANDLER (vrs_usbfs_handler_get_type())
G_DECLARE_FINAL_TYPE(VrsUsbfsHandler, vrs_usbfs_handler, VRS, USBFS_HANDLER, UMockdevIoctlBase)
G_END_DECLS

struct _VrsUsbfsHandler {
    // Must stay first, because GObject casts the instance pointer to its parent type.
    UMockdevIoctlBase parent_instance;
    // GObject allocates this struct without running C++ constructors, so it holds plain pointers
    // that finalize deletes.
    vrs::sim::UsbfsDispatcher* dispatcher;
    std::shared_ptr<vrs::sim::WakeRelay>* wake;
};

G_DEFINE_TYPE(VrsUsbfsHandler, vrs_usbfs_handler, UMOCKDEV_TYPE_IOCTL_BASE)

namespace {

gboolean handleIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client) {
    VRS_USBFS_HANDLER(base)->dispatcher->handleIoctl(client);
    // Claims the ioctl even when the answer is an error, as the dispatcher completes it itself.
    return TRUE;
}

void onConnectedChanged(GObject* object, GParamSpec*, gpointer self) {
    auto* client = UMOCKDEV_IOCTL_CLIENT(object);
    if (umockdev_ioctl_client_get_connected(client)) return;
    // Disconnected first, so a closed client cannot report here again.
    g_signal_handlers_disconnect_by_data(client, self);
    VRS_USBFS_HANDLER(self)->dispatcher->clientClosed(client);
}

void clientConnected(UMockdevIoctlBase* base, UMockdevIoctlClient* client) {
    auto* self = VRS_USBFS_HANDLER(base);
    // The worker's own context is picked up here, on its thread. The call returns a reference,
    // which is dropped below.
    GMainContext* worker = g_main_context_ref_thread_default();
    (*self->wake)->setContext(worker);
    g_main_context_unref(worker);
    self->dispatcher->clientConnected(client);
    // "client-vanished" is never emitted by this umockdev; the connected property is.
    g_signal_connect(client, "notify::connected", G_CALLBACK(onConnectedChanged), self);
}

void pumpHandler(GObject* object) {
    VRS_USBFS_HANDLER(object)->dispatcher->pump();
}

}  // namespace

static void vrs_usbfs_handler_finalize(GObject* object) {
    auto* self = VRS_USBFS_HANDLER(object);
    delete self->dispatcher;
    delete self->wake;
    // Chained up last, since the parent's finalize ends the instance's life.
    G_OBJECT_CLASS(vrs_usbfs_handler_parent_class)->finalize(object);
}

static void vrs_usbfs_handler_class_init(VrsUsbfsHandlerClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = vrs_usbfs_handler_finalize;
    auto* base = UMOCKDEV_IOCTL_BASE_CLASS(klass);
    base->handle_ioctl = handleIoctl;
    base->client_connected = clientConnected;
}

static void vrs_usbfs_handler_init(VrsUsbfsHandler* self) {
    self->dispatcher = nullptr;
    self->wake = nullptr;
}

namespace vrs::sim {

UsbfsEngine::UsbfsEngine(DeviceLink link, PtyNode node, pid_t clientPid)
    : handler_(GObjectRef<GObject>::adopt(G_OBJECT(g_object_new(VRS_TYPE_USBFS_HANDLER, nullptr)))) {
    auto* self = VRS_USBFS_HANDLER(handler_.get());
    // Copied before `link` is moved into the dispatcher, as the wake callback is set afterwards.
    auto device = link.device;
    dispatcher_ = new UsbfsDispatcher(std::move(link), std::move(node), clientPid);
    self->dispatcher = dispatcher_;
    self->wake = new std::shared_ptr<WakeRelay>(WakeRelay::create(handler_.get(), pumpHandler));
    // Set last, when the dispatcher and relay exist. The callback shares ownership of the relay,
    // so a device that outlives the handler still has a valid one to post to.
    device->setWake([relay = *self->wake] { relay->post(); });
}

UsbfsEngine::~UsbfsEngine() = default;

UMockdevIoctlBase* UsbfsEngine::handler() const {
    return UMOCKDEV_IOCTL_BASE(handler_.get());
}

void UsbfsEngine::setClientPid(pid_t pid) {
    dispatcher_->setClientPid(pid);
}

void UsbfsEngine::unplug() {
    dispatcher_->unplug();
}

void UsbfsEngine::setDiscardsIgnored(bool on) {
    dispatcher_->setDiscardsIgnored(on);
}

BusStats UsbfsEngine::stats() const {
    return dispatcher_->stats();
}

}  // namespace vrs::sim
