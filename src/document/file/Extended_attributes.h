#pragma once

// Gives the open file `to` exactly the extended attributes of the file open as `from` (an
// O_PATH descriptor will do): each of `from`'s attributes is copied, and each that `to` has and
// `from` lacks is removed. The POSIX ACL is one of them (system.posix_acl_access), so a
// new copy of a file grants exactly what the old one did, and loses what a new file
// inherits from its folder's default ACL. Those a file system keeps without listing them
// are copied too (NTFS's DOS attributes and creation time). A file system without extended attributes
// counts as holding none. 0, or the errno of one that could not be read, set or removed;
// `to` may then hold some of them.
[[nodiscard]] int Copy_extended_attributes(int from, int to);
