// Provisional simple version; replaced by the full file handling.
#include "document/TDump_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "document/File_errors.h"
#include "document/Message_box.h"

bool TDump_document::Load_file(const std::string& path, Message_box& boxes)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        boxes.Show("Erreur de lecture du fichier :\"" + path + "\"", "Quorvel");
        File_size = 0;
        File_buffer = Byte_buffer(1);
        Search_resume.reset();
        return false;
    }
    off_t size = lseek(fd, 0, SEEK_END);
    lseek(fd, 0, SEEK_SET);
    Byte_buffer buffer(static_cast<std::size_t>(size) + 1);
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(size)) {
        ssize_t n = read(fd, buffer.Data() + done, static_cast<std::size_t>(size) - done);
        if (n <= 0) {
            close(fd);
            throw Stream_read_error();
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    File_buffer = std::move(buffer);
    File_size = static_cast<std::int32_t>(size);
    return true;
}

bool TDump_document::Save_file(const std::string& path) const
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw In_out_error(In_out_error_code(errno));
    ssize_t n = write(fd, File_buffer.Data(), static_cast<std::size_t>(File_size));
    close(fd);
    return n == File_size;
}

void TDump_document::Replace_byte(std::int64_t position, std::uint8_t value)
{
    File_buffer.Data()[position] = value;
    File_modified = true;
}

bool TDump_document::Match_at(std::int64_t position, std::string_view text) const
{
    for (std::size_t k = 0; k < text.size(); ++k)
        if (File_buffer.Data()[position + static_cast<std::int64_t>(k)] != static_cast<std::uint8_t>(text[k]))
            return false;
    return true;
}

std::optional<std::int64_t> TDump_document::Find_first(std::string_view text)
{
    if (File_buffer.Empty())
        return std::nullopt;
    for (std::int64_t p = 0; File_buffer.Data()[p] != 0; ++p)
        if (Match_at(p, text)) {
            Search_resume = p + 1;
            return p;
        }
    return std::nullopt;
}

std::optional<std::int64_t> TDump_document::Find_next(std::string_view text)
{
    if (File_buffer.Empty())
        return std::nullopt;
    std::int64_t p = Search_resume ? *Search_resume : File_size;
    for (; File_buffer.Data()[p] != 0; ++p)
        if (Match_at(p, text)) {
            Search_resume = p + 1;
            return p;
        }
    Search_resume = 0;
    return Find_first(text);
}
