/*
 * Converts between bytes and characters with Qt's windows-1252 converters. Decoding reads a table
 * filled on first use, while encoding makes a fresh converter for each call, so no error state
 * passes from one text to the next.
 */
#include "view/Char_set.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <stdexcept>

namespace {

constexpr auto encoding_name = "windows-1252";

// Built once: decoding one byte at a time through Qt's converter.
const std::array<QChar, 256>& Table()
{
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> t{};
        QStringDecoder decoder(encoding_name);
        // The throw leaves the static table unbuilt, so the next call tries again.
        if (!decoder.isValid())
            throw std::runtime_error("windows-1252 converter missing");
        for (int code = 0; code < 256; ++code) {
            const char byte = static_cast<char>(code);
            const QString text = decoder.decode(QByteArrayView(&byte, 1));
            t[static_cast<std::size_t>(code)] = text.size() == 1 ? text.at(0) : QChar(QChar::ReplacementCharacter);
        }
        return t;
    }();
    return table;
}

}  // namespace

namespace Char_set {

QChar Byte_to_char(std::uint8_t code)
{
    return Table()[code];
}

std::optional<std::uint8_t> Char_to_byte(QChar character)
{
    QStringEncoder encoder(encoding_name);
    const QByteArray bytes = encoder.encode(QStringView(&character, 1));
    if (encoder.hasError() || bytes.size() != 1)
        return std::nullopt;
    return static_cast<std::uint8_t>(bytes.at(0));
}

std::optional<std::string> Encode(const QString& text)
{
    QStringEncoder encoder(encoding_name);
    const QByteArray bytes = encoder.encode(text);
    // One byte for each UTF-16 unit, or the text is refused whole. An empty text gives an empty
    // string, not none.
    if (encoder.hasError() || bytes.size() != text.size())
        return std::nullopt;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace Char_set
