#pragma once

#include <cstdint>

// The inode flags (chattr) that describe how a file is to be kept rather than what may be
// done to it: no dump (d), no access time (A), synchronous (S), no copy-on-write (C),
// compressed (c), no compression (m), data journalling (j), secure deletion (s), undeletable
// (u), no tail merging (t), DAX (x), project inheritance (P). Immutable and append-only are
// not among them: a file that has them is never replaced.

// What a file's inode carries of how it is kept: the flags above, and where the file
// system has them (xfs, ext4 with project quotas) its project id, extent-size hints and the
// extended flags that turn them on.
struct Carried_flags {
    int flags = 0;
    bool extended = false;  // whether the rest is known
    std::uint32_t project = 0;
    std::uint32_t extent_size = 0;
    std::uint32_t copy_on_write_extent_size = 0;
    std::uint32_t extended_flags = 0;  // those of them this program carries
};

// The carried flags of the file open as `file` (an O_PATH descriptor will do) into
// `flags`, none on a file system without inode flags: 0, or the errno of why they cannot
// be asked.
[[nodiscard]] int Carried_flags_of(int file, Carried_flags& flags);

// Gives the open file `to` exactly the carried `flags`, its other flags kept. Some (no
// copy-on-write, compression, an extent-size hint) take only on an empty file: call it
// before the first byte. 0, or the errno of why the file system or the user's rights do
// not allow it (EOPNOTSUPP for one that took them and quietly dropped some).
[[nodiscard]] int Give_carried_flags(int to, const Carried_flags& flags);
