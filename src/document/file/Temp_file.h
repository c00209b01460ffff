#pragma once

#include <sys/types.h>

#include <string>

#include "document/file/File_descriptor.h"

// A new file in a folder, open for writing, that is gone when it goes unless it was renamed
// over its target. Where the file system allows it the file has no name at all until it is
// written and closed (O_TMPFILE), so a kill or a power cut while it is written leaves
// nothing behind; elsewhere, and between its close and the rename, it is the hidden
// "<folder>/.quorvel-<target's mark>-<8 letters>", the mark telling whose copy it is (16 hex
// digits, from the target's name). While its writer lives the copy is locked (an open file
// description lock, which goes with the writer, however it ends): a copy of that pattern that
// can be locked is abandoned, and the next save of the same target removes it if it is one
// that a save could have left (see Remove_abandoned).
class Temp_file {
public:
    Temp_file() noexcept = default;
    Temp_file(const Temp_file&) = delete;
    Temp_file& operator=(const Temp_file&) = delete;
    ~Temp_file();

    // Creates the file, a new copy of the file named `target` there, in the folder open as
    // `folder` (an O_PATH descriptor will do) with `mode` (the umask applies, as for any new
    // file): 0, or the errno of why it could not be made.
    [[nodiscard]] int Open(int folder, mode_t mode, const std::string& target);
    int Fd() const noexcept { return file_.Get(); }

    // Names the file where it has no name yet and closes the descriptor it was written
    // through, which is when some file systems (remote ones, FUSE) find out that they had no
    // room: 0, or the errno of the failure. Call it before Rename_over. Fd() is then a second
    // descriptor of the file, which keeps it locked until it is renamed or gone.
    [[nodiscard]] int Close_written() noexcept;
    // Gives the file the name `name` in its folder, in place of whatever held that name, in
    // one step; 0, or the errno of the failure (the file then keeps no name). From then on
    // the file is the target's and is no longer removed.
    [[nodiscard]] int Rename_over(const std::string& name) noexcept;

    // Removes from the folder open as `folder` the hidden copies of the file named `target`
    // that their writers abandoned (killed, or their machine stopped): regular files of one
    // link, owned by this process's user or by `target_owner` (whom a copy of the target is
    // given), that can be locked. A copy being written, another's that may not be read, a
    // stranger's file or link under such a name, and any other name stay.
    static void Remove_abandoned(int folder, const std::string& target, uid_t target_owner) noexcept;

private:
    // Links the unnamed file in under a fresh hidden name; 0 or errno.
    [[nodiscard]] int Link_hidden() noexcept;
    void Remove() noexcept;

    int folder_ = -1;
    std::string mark_;  // the hidden names' start for this target
    File_descriptor file_;
    std::string hidden_name_;  // the name it has while it is not the target's, if any
};
