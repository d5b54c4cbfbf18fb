// The exchange interface over a dialog that QUiLoader built: every control is
// found by its object name, and an unknown name changes nothing.
#pragma once

#include <QWidget>

#include "x2/X2GUIExchangeInterface.h"

class DialogExchange : public X2GUIExchangeInterface {
  public:
    explicit DialogExchange(QWidget* root = nullptr) : root_(root) {}
    void setRoot(QWidget* root) { root_ = root; }

    void setText(const char* name, const char* text) override;
    void setEnabled(const char* name, bool enabled) override;
    bool isEnabled(const char* name) override;
    void setCurrentIndex(const char* name, int index) override;
    int currentIndex(const char* name) override;
    void setChecked(const char* name, bool checked) override;
    bool isChecked(const char* name) override;
    void comboBoxAppendString(const char* name, const char* text) override;
    bool invokeMethod(const char* name, const char* method) override;
    bool setPropertyInt(const char* name, const char* property, int value) override;
    bool propertyInt(const char* name, const char* property, int& value) override;

    QWidget* control(const char* name) const;

  private:
    QWidget* root_;
};
