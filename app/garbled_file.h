// A file the program reads and later writes back whose reading found lines out of their
// places: before the first save replaces it, the original is kept as "<name>.bad", so what the
// user had is not lost. It is kept once per reading; a file gone meanwhile has nothing to keep.
#pragma once

#include "platform/utility/utility.h"

#include <string>

class Garbled_File_Keeper {
  public:
    constexpr explicit Garbled_File_Keeper(const char* path) : path_(path) {}

    // A new reading: nothing to keep unless it finds lines out of their places.
    void Reset() { garbled_ = kept_ = false; }
    void Found_Garbled() { garbled_ = true; }

    std::string Bad_Path() const { return std::string(path_) + ".bad"; }

    // Before a save: keeps the original when it is due. UTIL_SUCCESS, or the status of the
    // copy that failed, when the original must not be replaced.
    int Keep_Before_Save() {
        if (!garbled_ || kept_) return UTIL_SUCCESS;
        int status = Copy_File_Atomically(path_, Bad_Path());
        if (status != UTIL_SUCCESS && status != UTIL_ERR_NOT_FOUND) return status;
        kept_ = true;
        return UTIL_SUCCESS;
    }

  private:
    const char* path_;
    bool garbled_ = false;
    bool kept_ = false;
};
