#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/Document_bytes.h"

class Message_box;
class Work_progress;

// The loaded file and the state of editing and searching. Knows nothing of windows.
struct TDump_document {
    bool File_loaded = false;    // a file name was confirmed in the Open dialog at least once
    bool File_modified = false;  // a byte was replaced since start-up (never cleared)
    Document_bytes File_buffer;  // File_size bytes + one terminating zero, or none
    std::int32_t File_size = 0;
    std::optional<std::int64_t> Search_resume;  // just after the last match, or none

    // Reads the file whole, sized and read through one open descriptor, so that what was
    // sized is what is read. Returns true when the bytes were read; File_loaded,
    // File_modified and Search_resume are the caller's. A missing file or a folder: false,
    // nothing shown. A file that cannot be opened (or looked up: no permission, a link
    // loop, a name too long), a file without a length (FIFO, socket, character device), of
    // 2 GiB or more, or too big for the memory: a box, and the document keeps its bytes. A
    // file that reports no length but gives bytes (/proc, /sys) is read to its end. A short
    // read throws Stream_read_error and leaves the document as it was.
    bool Load_file(const std::string& path, Message_box& boxes);
    // The same, telling `progress` how far the read of a file of known length is; asked to
    // stop, the read ends at its next piece, nothing is shown and the document is as it was.
    bool Load_file(const std::string& path, Message_box& boxes, Work_progress& progress);

    // Writes the File_size bytes to `path`, following symbolic links as the kernel does for
    // a protected system (a link in a sticky, world-writable folder only when it is the
    // user's or the folder owner's), every link of the path, in the middle as at the end;
    // the links stay links. Returns true when every byte was written and synced to disk;
    // failures throw In_out_error.
    // The path is walked once, name by name, never through a link, to the folder and the
    // file the decision below is made on; from then on the save reaches them only through
    // the descriptors that walk opened (attributes read, the file opened in place with
    // O_NOFOLLOW, the new file created and renamed in that folder), never through the path
    // again, so that a link swapped in meanwhile is never written through. Before the new
    // file is renamed over the old, or before a byte is written in place, the path must
    // still lead to that folder and that file: a file renamed away or whose folder moved,
    // or a name swapped meanwhile, fails the save ("Fichier introuvable", or what the
    // path's walk now finds), and the file keeps its bytes and permissions wherever it went.
    // A regular file is replaced by a complete new file, written beside it (unnamed where
    // the file system allows it, so that nothing is left after a kill or a power cut), given
    // all that the old file was (permission and set-ID bits, owner, group, ACL, extended
    // attributes, NTFS's DOS attributes and creation time, inode flags, project id and
    // extent-size hints), synced and closed (its close checked: some file systems find no
    // room only then), then renamed over it and the folder synced: a failure at any step
    // leaves the old file whole. What the new file already has (its owner) is not given
    // again. The file is written in place only where a reason binds the bytes to it, decided
    // in one place and in this order (In_place_reason): it is no regular file (a device, a
    // FIFO), it has other hard links, it is a mount point, it is immutable or append-only,
    // its folder is immutable or append-only, the user may not write it (the open in place
    // then tells why), it lies in a sticky folder and is neither the user's nor the folder
    // owner's; or, found by trying the new file, the folder takes no new file, or the new
    // file cannot carry the owner and group, the inode flags (project id and extent-size
    // hints among them), or the extended attributes. In place, room for every byte is made
    // sure of first (reserved, or where the file system cannot reserve, told free by it;
    // nothing is written without it, and what was reserved is given back when the save
    // fails), the old bytes are overwritten, never truncated first, and the file synced; a
    // later failure leaves a regular file its length, each byte old or new. Only a refusal
    // of the new file (EPERM, EOPNOTSUPP, EINVAL and the like) sends a save in place: lack
    // of room or of quota ("Disque plein") met anywhere on the new file (its bytes, owner,
    // mode, ACL, extended attributes, inode flags, project id), a file-size limit or a
    // failing device fail it with the old file untouched and the new one removed.
    // A new file that has to have a name before it is complete is hidden as
    // ".quorvel-<16 hex digits of the target's name>-<8 letters>" and locked (an open file
    // description lock) by its writer as long as it lives; a save removes the copies of its
    // own target in its folder that their writers abandoned (killed, or their machine
    // stopped): those it can lock that are regular files of one link, owned by the user or
    // by the target's owner. Nothing else, a stranger's file of that name included.
    bool Save_file(const std::string& path) const;

    // Stores `value` at `position` (0 <= position < File_size) and sets File_modified.
    // Any other position changes nothing.
    void Replace_byte(std::int64_t position, std::uint8_t value);

    // Text search over the bytes as one zero-terminated text (the scan stops at the first
    // zero byte at or after its start), compared by 8-bit codes. A text holding a zero byte
    // matches nowhere. Without a buffer nothing matches.
    bool Match_at(std::int64_t position, std::string_view text) const;
    // The first match from position 0; on a match Search_resume becomes its position + 1,
    // without one nothing changes.
    std::optional<std::int64_t> Find_first(std::string_view text);
    // The next match from Search_resume (none: from the zero byte), starting over once from
    // position 0 (Search_resume 0) when the zero byte is reached without one; on a match
    // Search_resume becomes its position + 1.
    std::optional<std::int64_t> Find_next(std::string_view text);

    // The file's bytes (File_size of them), empty when there is no buffer.
    const std::uint8_t* Bytes() const noexcept { return File_buffer.Data(); }
};
