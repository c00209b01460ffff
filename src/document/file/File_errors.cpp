#include "document/file/File_errors.h"

#include <cerrno>

namespace {

// The input/output error number that stands for this errno, or 0 when it has none.
int Named_code(int error_number)
{
    switch (error_number) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return 5;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 101;
    default:
        return 0;
    }
}

}  // namespace

Stream_read_error::Stream_read_error() : std::runtime_error("Erreur de lecture du flux") {}

In_out_error::In_out_error(int code) : In_out_error(code, In_out_error_text(code)) {}

In_out_error::In_out_error(int code, const std::string& text) : std::runtime_error(text), code_(code) {}

In_out_error In_out_error::From_errno(int error_number)
{
    if (const int code = Named_code(error_number))
        return In_out_error(code);
    return In_out_error(error_number, "Erreur E/S " + std::to_string(error_number));
}

std::string In_out_error_text(int code)
{
    switch (code) {
    case 2:
        return "Fichier introuvable";
    case 3:
        return "Nom de fichier incorrect";
    case 4:
        return "Trop de fichiers ouverts";
    case 5:
        return "Accès au fichier refusé";
    case 100:
        return "Lecture au-delà de la fin de fichier";
    case 101:
        return "Disque plein";
    case 106:
        return "Saisie numérique incorrecte";
    default:
        return "Erreur E/S " + std::to_string(code);
    }
}

int In_out_error_code(int error_number)
{
    const int code = Named_code(error_number);
    return code != 0 ? code : error_number;
}
