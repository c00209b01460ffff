#pragma once

#include <sys/types.h>

#include <string>

#include "document/File_descriptor.h"

// A new file in a folder, open for writing, that is gone when it goes unless it was renamed
// over its target. Where the file system allows it the file has no name at all until
// Rename_over (O_TMPFILE), so a kill or a power cut while it is written leaves nothing
// behind; elsewhere it is "<folder>/.quorvel-XXXXXXXX" meanwhile.
class Temp_file {
public:
    // Creates the file in the folder open as `folder` (an O_PATH descriptor will do) with
    // `mode` (the umask applies, as for any new file). When that fails, Valid() is false and
    // Error() tells why (errno).
    Temp_file(int folder, mode_t mode);
    Temp_file(const Temp_file&) = delete;
    Temp_file& operator=(const Temp_file&) = delete;
    ~Temp_file();

    bool Valid() const noexcept { return file_.Valid(); }
    int Error() const noexcept { return error_; }
    int Fd() const noexcept { return file_.Get(); }

    // Gives the file the name `name` in its folder, in place of whatever held that name, in
    // one step; 0, or the errno of the failure (the file then keeps no name). From then on
    // the file is the target's and is no longer removed. The file stays open.
    int Rename_over(const std::string& name) noexcept;
    // Closes the file; 0, or the errno of the failed close.
    int Close() noexcept { return file_.Close(); }

private:
    // Links the unnamed file in under a fresh hidden name; 0 or errno.
    int Link_hidden() noexcept;
    void Remove() noexcept;

    int folder_;
    File_descriptor file_;
    std::string hidden_name_;  // the name it has while it is not the target's, if any
    int error_ = 0;
};
