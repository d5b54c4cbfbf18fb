// The controls of a loaded dialog, each reached by its object name.
#pragma once

class X2GUIExchangeInterface {
  public:
    virtual ~X2GUIExchangeInterface() = default;
    virtual void setText(const char* name, const char* text) = 0;
    virtual void setEnabled(const char* name, bool enabled) = 0;
    virtual bool isEnabled(const char* name) = 0;
    virtual void setCurrentIndex(const char* name, int index) = 0;
    virtual int currentIndex(const char* name) = 0;
    virtual void setChecked(const char* name, bool checked) = 0;
    virtual bool isChecked(const char* name) = 0;
    virtual void comboBoxAppendString(const char* name, const char* text) = 0;
    // Calls a method without arguments, such as "clear".
    virtual bool invokeMethod(const char* name, const char* method) = 0;
    virtual bool setPropertyInt(const char* name, const char* property, int value) = 0;
    virtual bool propertyInt(const char* name, const char* property, int& value) = 0;
};
