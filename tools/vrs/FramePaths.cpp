/*
 * Works out the path each frame of a series goes to, asking the file system only what the given
 * name is.
 */
#include "FramePaths.h"

#include <sys/stat.h>

#include <cstdio>

namespace vrs::cli {

bool FramePaths::writesThrough(const std::string& path) {
    struct stat st {};
    // stat follows links, and a path that does not exist gives false.
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::string FramePaths::numbered(const std::string& path, int index, int count) {
    if (count <= 1 || writesThrough(path)) return path;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%04d", index);
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // In a.b/m31 the last dot belongs to the directory, so the suffix goes at the end.
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string::npos || dot <= nameStart) return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

}  // namespace vrs::cli
