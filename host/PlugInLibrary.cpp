/*
 * Opens a library and looks up its two entry points, recording the first problem as a code and a
 * text instead of throwing. A failed lookup leaves the library open until the destructor closes
 * it.
 */
#include "PlugInLibrary.h"

#include <dlfcn.h>

PlugInLibrary::PlugInLibrary(const std::string& path) {
    // RTLD_NOW makes unresolved functions fail here rather than at their first call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error_ = LoadError::NotLoaded;
        const char* why = dlerror();
        errorText_ = why ? why : path;
        return;
    }
    name_ = reinterpret_cast<sbPlugInName2Type>(dlsym(handle_, "sbPlugInName2"));
    factory_ = reinterpret_cast<sbPlugInFactory2Type>(dlsym(handle_, "sbPlugInFactory2"));
    if (!name_) {
        error_ = LoadError::NoNameEntry;
        errorText_ = "no sbPlugInName2 in " + path;
    } else if (!factory_) {
        error_ = LoadError::NoFactoryEntry;
        errorText_ = "no sbPlugInFactory2 in " + path;
    }
}

PlugInLibrary::~PlugInLibrary() {
    if (handle_) dlclose(handle_);
}
