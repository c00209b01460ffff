#pragma once

#include <string>
#include <variant>

// The path that a chain of symbolic links ends at (the path itself when it is no link), so
// that a save replaces the file and the links stay. It may name a file that does not exist
// yet. Links are followed as the kernel follows them for a process with
// fs.protected_symlinks set (every desktop's default): a link in a sticky folder that anyone
// may write (the system's temporary folder) is followed only when the link belongs to this
// process's user or to the folder's owner, so another user cannot send the bytes elsewhere
// by swapping a name for a link. Otherwise, or when the chain loops or a link cannot be
// read, the errno that the kernel would give (EACCES, ELOOP, ...).
std::variant<std::string, int> Follow_links(std::string path);

// The folder part of a path: "." for a bare name, "/" for a name at the root.
std::string Folder_of(const std::string& path);
