#pragma once

#include <optional>

// The inode flags (chattr) that describe how a file is to be kept rather than what may be
// done to it: no dump (d), no access time (A), synchronous (S), no copy-on-write (C),
// compressed (c), no compression (m), data journalling (j), secure deletion (s), undeletable
// (u), no tail merging (t), DAX (x), project inheritance (P). Immutable and append-only are
// not among them: a file that has them is never replaced.

// The carried flags of the file open as `file` (an O_PATH descriptor will do), 0 on a file
// system without inode flags; none when the file cannot be opened to ask (errno set).
std::optional<int> Carried_flags_of(int file);

// Gives the open file `to` exactly the carried flags `flags`, its other flags kept. Some
// (no copy-on-write, compression) take only on an empty file: call it before the first
// byte. False when the file system or the user's rights do not allow it.
bool Give_carried_flags(int to, int flags);
