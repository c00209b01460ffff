#pragma once

#include <stdexcept>
#include <string>

// Errors that end a file command and go to the application's error report.
// what() is the French text shown to the user (UTF-8).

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
