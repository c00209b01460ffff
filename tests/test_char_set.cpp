/*
 * Checks Char_set's conversions between bytes and characters in both directions, for single
 * characters and whole texts. The codes expected are those of windows-1252, and a character
 * without a code must give no value instead of a substitute.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include "view/Char_set.h"

TEST(Char_set, ConvertersExist)
{
    // Qt looks this name up at run time, and whether it is known depends on how Qt was built.
    EXPECT_TRUE(QStringDecoder("windows-1252").isValid());
    EXPECT_TRUE(QStringEncoder("windows-1252").isValid());
}

TEST(Char_set, AllCodesRoundTripThroughDistinctCharacters)
{
    QString seen;
    for (int code = 0; code < 256; ++code) {
        const QChar character = Char_set::Byte_to_char(static_cast<std::uint8_t>(code));
        // Covers also the codes windows-1252 leaves undefined, such as 0x81: they too need a
        // character of their own to come back unchanged.
        EXPECT_NE(character, QChar(QChar::ReplacementCharacter)) << code;
        EXPECT_FALSE(seen.contains(character)) << code;
        seen.append(character);
        const auto back = Char_set::Char_to_byte(character);
        ASSERT_TRUE(back.has_value()) << code;
        EXPECT_EQ(*back, code);
    }
    // The character of code n stands at index n of seen, so the encoded bytes must count from 0 to
    // 255.
    const auto encoded = Char_set::Encode(seen);
    ASSERT_TRUE(encoded.has_value());
    ASSERT_EQ(encoded->size(), 256u);
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(static_cast<std::uint8_t>((*encoded)[static_cast<std::size_t>(code)]), code);
}

TEST(Char_set, KnownCharacters)
{
    struct Case {
        char16_t character;
        int code;
    };
    const Case cases[] = {
        {u'A', 0x41}, {u'z', 0x7A}, {u'\u20AC', 0x80} /* € */, {u'\u0153', 0x9C} /* œ */, {u'é', 0xE9},
        {u'à', 0xE0}, {u'Á', 0xC1}, {u'\u00FF', 0xFF},         {u'\u00A0', 0xA0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Char_set::Char_to_byte(QChar(c.character)), std::optional<std::uint8_t>(c.code)) << c.code;
        EXPECT_EQ(Char_set::Byte_to_char(static_cast<std::uint8_t>(c.code)), QChar(c.character)) << c.code;
    }
}

TEST(Char_set, CharactersOutsideTheSetHaveNoCode)
{
    for (char16_t character : {u'\u4E2D' /* 中 */, u'\u0100' /* Ā */, u'\u2603' /* ☃ */, u'\u03B1' /* α */})
        EXPECT_FALSE(Char_set::Char_to_byte(QChar(character)).has_value()) << int(character);
    // One character without a code refuses the whole text, even though a, b and c have theirs.
    EXPECT_FALSE(Char_set::Encode(QString::fromUtf8("abc中")).has_value());
    EXPECT_FALSE(Char_set::Encode(QString::fromUtf8("\xF0\x9F\x98\x80")).has_value());  // a surrogate pair
    EXPECT_EQ(Char_set::Encode(QString::fromUtf8("Bonjour €")), std::optional<std::string>("Bonjour \x80"));
    EXPECT_EQ(Char_set::Encode(QString()), std::optional<std::string>(""));
}
