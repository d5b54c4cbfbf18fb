// A plug-in library loaded as the host loads one: dlopen, then its two entry points
// by dlsym. Unloaded when the object goes.
#pragma once

#include <string>

#include "x2/X2PlugInEntry.h"

class PlugInLibrary {
  public:
    enum class LoadError { None, NotLoaded, NoNameEntry, NoFactoryEntry };

    explicit PlugInLibrary(const std::string& path);
    ~PlugInLibrary();
    PlugInLibrary(const PlugInLibrary&) = delete;
    PlugInLibrary& operator=(const PlugInLibrary&) = delete;

    LoadError error() const { return error_; }
    const std::string& errorText() const { return errorText_; }
    sbPlugInName2Type name() const { return name_; }
    sbPlugInFactory2Type factory() const { return factory_; }

  private:
    void* handle_ = nullptr;
    LoadError error_ = LoadError::None;
    std::string errorText_;
    sbPlugInName2Type name_ = nullptr;
    sbPlugInFactory2Type factory_ = nullptr;
};
