/*
 * Turns errno values into the program's own error numbers and French texts, and builds the
 * exceptions that carry them. Named_code sorts the errno for both From_errno and
 * In_out_error_code, its 0 meaning that the errno itself is kept. In_out_error_text works on the
 * resulting number, not on an errno.
 */
#include "document/file/File_errors.h"

#include <cerrno>

namespace {

// The input/output error number that stands for this errno, or 0 when it has none.
int Named_code(int error_number)
{
    switch (error_number) {
    case ENOENT:
        return In_out_code::File_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
        return In_out_code::Bad_file_name;
    case EMFILE:
    case ENFILE:
        return In_out_code::Too_many_open_files;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return In_out_code::Access_denied;
    // A file-size limit counts as a full disk too: Write_in_place passes EFBIG for it before
    // writing anything.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return In_out_code::Disk_full;
    default:
        return 0;
    }
}

}  // namespace

Stream_read_error::Stream_read_error() : std::runtime_error("Erreur de lecture du flux") {}

In_out_error::In_out_error(int code) : In_out_error(code, In_out_error_text(code)) {}

// Takes the text apart from the code, so that From_errno can pair a number with a text that
// In_out_error_text would not give it.
In_out_error::In_out_error(int code, const std::string& text) : std::runtime_error(text), code_(code) {}

In_out_error In_out_error::From_errno(int error_number)
{
    if (const int code = Named_code(error_number))
        return In_out_error(code);
    // In_out_error_text would misread a raw errno: EINTR is 4 on Linux and would come out as "Trop
    // de fichiers ouverts".
    return In_out_error(error_number, "Erreur E/S " + std::to_string(error_number));
}

std::string In_out_error_text(int code)
{
    switch (code) {
    case In_out_code::File_not_found:
        return "Fichier introuvable";
    case In_out_code::Bad_file_name:
        return "Nom de fichier incorrect";
    case In_out_code::Too_many_open_files:
        return "Trop de fichiers ouverts";
    case In_out_code::Access_denied:
        return "Accès au fichier refusé";
    case In_out_code::Read_past_end:
        return "Lecture au-delà de la fin de fichier";
    case In_out_code::Disk_full:
        return "Disque plein";
    case In_out_code::Bad_number:
        return "Saisie numérique incorrecte";
    // Close_failed lands here and reads "Erreur E/S 1".
    default:
        return "Erreur E/S " + std::to_string(code);
    }
}

int In_out_error_code(int error_number)
{
    const int code = Named_code(error_number);
    return code != 0 ? code : error_number;
}
