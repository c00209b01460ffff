#pragma once

#include <stdexcept>
#include <string>

// Errors that end a file command and go to the application's error report.
// what() is the French text shown to the user (UTF-8). Only Load_file and Save_file make
// them: inside, the file side tells a failure by its errno.

// The input/output error numbers that have a meaning of their own; any other number is an
// errno shown as it is ("Erreur E/S <n>").
namespace In_out_code {
constexpr int Close_failed = 1;  // shown as any other number
constexpr int File_not_found = 2;
constexpr int Bad_file_name = 3;
constexpr int Too_many_open_files = 4;
constexpr int Access_denied = 5;
constexpr int Read_past_end = 100;
constexpr int Disk_full = 101;
constexpr int Bad_number = 106;
}  // namespace In_out_code

// The read stream delivered fewer bytes than the file's size: "Erreur de lecture du flux".
class Stream_read_error : public std::runtime_error {
public:
    Stream_read_error();
};

// Creating, writing or closing a file failed. The code is an input/output error number
// (see In_out_error_text); a failed close counts as number 1.
class In_out_error : public std::runtime_error {
public:
    // The error of that number, with In_out_error_text(code) as its text.
    explicit In_out_error(int code);
    // The error for a failed system call: In_out_error_code(error_number) as its code. An
    // errno without a number of its own reads "Erreur E/S <errno>" even when its value
    // happens to equal one of the named numbers (EIO is 5, yet no "Accès au fichier refusé").
    static In_out_error From_errno(int error_number);
    int Code() const noexcept { return code_; }

private:
    In_out_error(int code, const std::string& text);
    int code_;
};

// The French text of an input/output error number (2 "Fichier introuvable", ...,
// any other "Erreur E/S <n>").
std::string In_out_error_text(int code);

// Maps a POSIX errno value onto the input/output error numbers above
// (ENOENT -> 2, ENOTDIR... -> 3, EMFILE... -> 4, EACCES... -> 5, ENOSPC... -> 101,
// anything else -> the errno value itself).
int In_out_error_code(int error_number);
