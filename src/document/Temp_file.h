#pragma once

#include <sys/types.h>

#include <string>

#include "document/File_descriptor.h"

// A new, uniquely named file in a folder, open for writing, that is removed when it goes
// unless it was renamed over its target.
class Temp_file {
public:
    // Creates "<folder>/.quorvel-XXXXXXXX" with `mode` (the umask applies, as for any new
    // file). When that fails, Valid() is false and Error() tells why (errno).
    Temp_file(const std::string& folder, mode_t mode);
    Temp_file(const Temp_file&) = delete;
    Temp_file& operator=(const Temp_file&) = delete;
    ~Temp_file();

    bool Valid() const noexcept { return file_.Valid(); }
    int Error() const noexcept { return error_; }
    int Fd() const noexcept { return file_.Get(); }
    const std::string& Path() const noexcept { return path_; }

    // Closes the file; 0, or the errno of the failed close.
    int Close() noexcept { return file_.Close(); }
    // Moves the (closed) file over `target` in one step; 0, or the errno of the failure.
    // From then on the file is the target's and is no longer removed.
    int Rename_over(const std::string& target) noexcept;
    // Closes and removes the file now.
    void Remove() noexcept;

private:
    File_descriptor file_;
    std::string path_;
    int error_ = 0;
};
