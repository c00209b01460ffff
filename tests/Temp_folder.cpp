/*
 * Ties a uniquely named folder on disk to an object's lifetime, with helpers that read a file back
 * and check whether the folders above let other users through. Failing to create, write or read
 * throws; failing to remove is ignored.
 */
#include "Temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>

Temp_folder::Temp_folder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
    // Replaces the six X's in place, so the path is kept only afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

Temp_folder::~Temp_folder()
{
    // The overload taking an error code doesn't throw for file system errors, which would end the
    // program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string Temp_folder::Write(const std::string& name, const std::string& bytes) const
{
    const std::string path = File(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string Read_whole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;  // in whole blocks: files of hundreds of megabytes are read too
    // An empty file sets failbit on `bytes` here, yet the result is still the right empty string.
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

bool Others_can_reach_temp_folders()
{
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    for (;;) {
        struct stat status {};
        // For /tmp this tests /tmp, then /; one folder of mode 0700 on the way gives false.
        if (::stat(folder.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0)
            return false;
        if (folder == folder.root_path())
            return true;
        folder = folder.parent_path();
    }
}
