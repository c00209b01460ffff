/*
 * Pins down how file error numbers, their French texts and the system's errno values map to one
 * another. Each table-driven test walks its rows with non-fatal checks, so one wrong row doesn't
 * hide the rest. Texts are checked from plain numbers first, then the errno-to-number mapping,
 * then errors built straight from an errno, where the two meet.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "document/file/File_errors.h"

namespace {

TEST(In_out_error, TextOfEachNumber)
{
    struct Case {
        int code;
        const char* text;
    };
    // The last six rows have no text of their own and fall back to the number itself; 1, 6 and 102
    // sit just outside the named runs 2 to 5 and 100 to 101.
    const std::vector<Case> cases = {
        {2, "Fichier introuvable"},
        {3, "Nom de fichier incorrect"},
        {4, "Trop de fichiers ouverts"},
        {5, "Accès au fichier refusé"},
        {100, "Lecture au-delà de la fin de fichier"},
        {101, "Disque plein"},
        {106, "Saisie numérique incorrecte"},
        {1, "Erreur E/S 1"},
        {0, "Erreur E/S 0"},
        {6, "Erreur E/S 6"},
        {32, "Erreur E/S 32"},
        {102, "Erreur E/S 102"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(In_out_error_text(c.code), c.text) << c.code;
        const In_out_error error(c.code);
        EXPECT_STREQ(error.what(), c.text) << c.code;
        EXPECT_EQ(error.Code(), c.code);
    }
}

TEST(In_out_error, NumberOfEachSystemError)
{
    struct Case {
        int error_number;
        int code;
    };
    // The last three rows pass through unchanged. On Linux EIO is 5, the number EACCES also gives,
    // so the number alone can't tell them apart.
    const std::vector<Case> cases = {
        {ENOENT, 2},   {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {EINVAL, 3}, {ELOOP, 3},     {EMFILE, 4},
        {ENFILE, 4},   {EACCES, 5},   {EPERM, 5},        {EROFS, 5},  {EISDIR, 5},    {ETXTBSY, 5},
        {ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101},      {EIO, EIO},  {ENXIO, ENXIO}, {EBUSY, EBUSY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(In_out_error_code(c.error_number), c.code) << c.error_number;
}

// A system error without a number of its own keeps its errno in the text, even when that
// value is also one of the named numbers.
TEST(In_out_error, FromASystemError)
{
    struct Case {
        int error_number;
        int code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {ENOENT, 2, "Fichier introuvable"},
        {ELOOP, 3, "Nom de fichier incorrect"},
        {EMFILE, 4, "Trop de fichiers ouverts"},
        {EISDIR, 5, "Accès au fichier refusé"},
        {EFBIG, 101, "Disque plein"},
        {EIO, 5, "Erreur E/S 5"},
        {EINTR, 4, "Erreur E/S 4"},
        {ENXIO, 6, "Erreur E/S 6"},
        {ENETUNREACH, 101, "Erreur E/S 101"},
    };
    for (const Case& c : cases) {
        const In_out_error error = In_out_error::From_errno(c.error_number);
        EXPECT_EQ(error.Code(), c.code) << c.error_number;
        // what() gives a C string, so the characters must be compared, not the pointers.
        EXPECT_STREQ(error.what(), c.text) << c.error_number;
    }
}

TEST(Stream_errors, Text)
{
    EXPECT_STREQ(Stream_read_error().what(), "Erreur de lecture du flux");
}

}  // namespace
