// Holds the host's dialog service for a scope: obtained from the facade on
// construction, released on destruction.
#pragma once

#include "TheSkyXFacadeForDriversInterface.h"
#include "X2GUIEventInterface.h"
#include "X2GUIInterface.h"
#include "X2Types.h"

// The dialog service belongs to the host, so it is handed back through the facade and not deleted.
class X2ModalUIUtil {
  public:
    X2ModalUIUtil(X2GUIEventInterface* events, TheSkyXFacadeForDriversInterface* facade) : facade_(facade) {
        void* service = nullptr;
        // A missing facade, missing event sink or failed command leaves `ui_` null, and the
        // destructor then releases nothing.
        if (facade_ && events && facade_->doCommand(X2FacadeCommand::GetModalUi, events, &service) == 0)
            ui_ = static_cast<X2GUIInterface*>(service);
    }
    ~X2ModalUIUtil() {
        if (ui_) facade_->doCommand(X2FacadeCommand::ReleaseModalUi, ui_, nullptr);
    }
    // A copy would release the same service twice.
    X2ModalUIUtil(const X2ModalUIUtil&) = delete;
    X2ModalUIUtil& operator=(const X2ModalUIUtil&) = delete;

    X2GUIInterface* X2UI() const { return ui_; }
    // Null without a service, and also before a dialog is loaded.
    X2GUIExchangeInterface* X2DX() const { return ui_ ? ui_->X2DX() : nullptr; }

  private:
    TheSkyXFacadeForDriversInterface* facade_;
    X2GUIInterface* ui_ = nullptr;
};
