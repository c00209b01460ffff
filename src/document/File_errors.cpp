/*
 * Turns failed file operations into exceptions with French messages: one path appends the system's
 * own error text, the other folds errno values into a few codes, each with a fixed sentence.
 */
#include "document/File_errors.h"

#include <cerrno>
#include <cstring>

Stream_open_error::Stream_open_error(const std::string& path, int error_number)
    : std::runtime_error("Impossible d'ouvrir le fichier \"" + path + "\". " + std::strerror(error_number))
{
}

Stream_read_error::Stream_read_error() : std::runtime_error("Erreur de lecture du flux") {}

In_out_error::In_out_error(int code) : std::runtime_error(In_out_error_text(code)), code_(code) {}

std::string In_out_error_text(int code)
{
    switch (code) {
    case 2: return "Fichier introuvable";
    case 3: return "Nom de fichier incorrect";
    case 4: return "Trop de fichiers ouverts";
    case 5: return "Accès au fichier refusé";
    case 100: return "Lecture au-delà de la fin de fichier";
    case 101: return "Disque plein";
    case 106: return "Saisie numérique incorrecte";
    // A code without a sentence still shows its number: 7 gives "Erreur E/S 7".
    default: return "Erreur E/S " + std::to_string(code);
    }
}

int In_out_error_code(int error_number)
{
    switch (error_number) {
    case ENOENT: return 2;
    case ENOTDIR: case ENAMETOOLONG: case EINVAL: case ELOOP: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return 5;
    // A quota or file size limit counts as a full disk: EDQUOT gives 101, which reads "Disque
    // plein".
    case ENOSPC: case EDQUOT: case EFBIG: return 101;
    default: return error_number;
    }
}
