// The host's dialog service: loads a dialog description with QUiLoader, exposes its
// controls through the exchange interface, runs it modally and, while it runs,
// delivers its control events to the driver.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <ostream>

#include "DialogExchange.h"
#include "x2/X2GUIEventInterface.h"
#include "x2/X2GUIInterface.h"

// Run once the dialog is on screen, in place of a person; it must close the dialog
// (accept or reject) before it returns or by a later event.
using DialogScript = std::function<void(QDialog&, X2GUIExchangeInterface&)>;

class UiDialogService : public X2GUIInterface {
  public:
    // Load results besides 0.
    static constexpr int kFileNotFound = 1;
    static constexpr int kNotADialog = 2;

    UiDialogService(X2GUIEventInterface* events, QStringList searchPath, DialogScript script,
                    std::ostream* log = nullptr);
    ~UiDialogService() override;
    UiDialogService(const UiDialogService&) = delete;
    UiDialogService& operator=(const UiDialogService&) = delete;

    int loadUserInterface(const char* fileName, int deviceType, int instanceIndex) override;
    X2GUIExchangeInterface* X2DX() override { return dialog_ ? &exchange_ : nullptr; }
    int exec(bool& pressedOK) override;

  private:
    void connectEvents();
    void deliver(const QString& control, const char* signal);

    X2GUIEventInterface* events_;
    QStringList searchPath_;
    DialogScript script_;
    std::unique_ptr<QDialog> dialog_;
    DialogExchange exchange_;
    bool running_ = false;
    std::ostream* log_;
};
