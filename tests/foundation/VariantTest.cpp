/*
 * Tests the run-time value types: Variant conversions and equality, Date parsing and its serial,
 * code-point string functions in text, and Error's standard texts. Failing conversions are
 * expected to raise Error, and errorOf turns that into its number so one line can check each case.
 */
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"
#include "quorvex/base/Variant.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvkm;

namespace {

// Returns the number of the Error that f raised, or 0 when f returns normally.
int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

TEST(Variant, TextFormsOfNumbers)
{
    struct Case {
        Variant v;
        const char* plain;
        const char* blank;
    };
    // toStr puts a leading blank before a non-negative number but not before a negative one, a
    // Boolean or a text. Currency{12345} prints as 1.2345, so the type holds ten-thousandths, and
    // 1e20 prints in exponent form.
    const Case cases[] = {
        {Variant(5), "5", " 5"},
        {Variant(-5), "-5", "-5"},
        {Variant(std::int16_t{0}), "0", " 0"},
        {Variant(2.5), "2.5", " 2.5"},
        {Variant(0.1), "0.1", " 0.1"},
        {Variant(1e20), "1E+20", " 1E+20"},
        {Variant(1.1f), "1.1", " 1.1"},
        {Variant(Currency{12345}), "1.2345", " 1.2345"},
        {Variant(Currency{-10000}), "-1", "-1"},
        {Variant(true), "True", "True"},
        {Variant("abc"), "abc", "abc"},
        {Variant(), "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.toString(), c.plain);
        EXPECT_EQ(c.v.toStr(), c.blank);
    }
    // Null cannot become text, while an empty Variant gives "".
    EXPECT_EQ(errorOf([] { (void)Variant::null().toString(); }), err::InvalidUseOfNull);
}

TEST(Variant, WholeNumberConversionsRoundHalfToEvenAndCheckRange)
{
    // Halves round to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. True converts to -1, and
    // "&H10" is read as hex 16.
    EXPECT_EQ(Variant(2.5).toInt16(), 2);
    EXPECT_EQ(Variant(3.5).toInt16(), 4);
    EXPECT_EQ(Variant(-2.5).toInt32(), -2);
    EXPECT_EQ(Variant(" 42 ").toInt32(), 42);
    EXPECT_EQ(Variant(true).toInt16(), -1);
    EXPECT_EQ(Variant("&H10").toInt32(), 16);
    // 9007199254740993 is 2^53+1, which a double cannot hold exactly, so toInt64 must read the
    // digits as an integer.
    EXPECT_EQ(Variant("9007199254740993").toInt64(), 9007199254740993LL);
    // 32768 is one past the int16 maximum, so the conversion raises Overflow.
    EXPECT_EQ(errorOf([] { (void)Variant(32768).toInt16(); }), err::Overflow);
    EXPECT_EQ(errorOf([] { (void)Variant(2147483648.0).toInt32(); }), err::Overflow);
    EXPECT_EQ(errorOf([] { (void)Variant("12x").toInt32(); }), err::TypeMismatch);
    EXPECT_EQ(errorOf([] { (void)Variant::null().toInt32(); }), err::InvalidUseOfNull);
    EXPECT_EQ(errorOf([] { (void)Variant("inf").toDouble(); }), err::TypeMismatch);
}

TEST(Variant, BooleansAndEquality)
{
    EXPECT_TRUE(Variant("true").toBool());
    EXPECT_FALSE(Variant("False").toBool());
    EXPECT_TRUE(Variant("-1").toBool());
    EXPECT_FALSE(Variant(0.0).toBool());
    // Comparison converts across types but compares text case-sensitively. Null equals only Null,
    // while an empty Variant equals both "" and 0.
    EXPECT_TRUE(Variant(true) == Variant(-1));
    EXPECT_TRUE(Variant(5) == Variant("5"));
    EXPECT_TRUE(Variant(5) == Variant(5.0));
    EXPECT_FALSE(Variant("a") == Variant("A"));
    EXPECT_TRUE(Variant::null() == Variant::null());
    EXPECT_FALSE(Variant::null() == Variant(""));
    EXPECT_TRUE(Variant() == Variant(""));
    EXPECT_TRUE(Variant() == Variant(0));
}

TEST(Date, ParsesTheDesktopAndIsoFormsAndRoundTrips)
{
    struct Case {
        const char* in;
        const char* iso;
    };
    // Two-digit years up to 29 fall in 2000+ and 30 upward in 1900+. PM adds 12 hours (3 PM
    // becomes 15), and dates before 1900 parse too.
    const Case cases[] = {
        {"2024-02-29", "2024-02-29"},
        {"2024-02-29 13:05:09", "2024-02-29 13:05:09"},
        {"2024-02-29T13:05:09Z", "2024-02-29 13:05:09"},
        {"1/2/2003", "2003-01-02"},
        {"12/31/29", "2029-12-31"},
        {"1/1/30", "1930-01-01"},
        {"1/1/1925 3:04:05 PM", "1925-01-01 15:04:05"},
        {"1899-12-29 06:00:00", "1899-12-29 06:00:00"},
        {"1800-07-04", "1800-07-04"},
        {"12:30:00", "12:30:00"},
    };
    for (const auto& c : cases) {
        const auto d = Date::parse(c.in);
        ASSERT_TRUE(d.has_value()) << c.in;
        EXPECT_EQ(d->toIso(), c.iso) << c.in;
        // Reading the ISO text back must give the same serial, so no time is lost in the round
        // trip.
        EXPECT_EQ(Date::parse(d->toIso())->serial, d->serial) << c.in;
    }
    // Refused: empty text, 29 February in 2023 (not a leap year), month 13, hour 25, letters, and
    // a date without a year.
    for (const char* bad : {"", "2023-02-29", "13/1/2000", "2000-01-01 25:00", "abc", "1/2"})
        EXPECT_FALSE(Date::parse(bad).has_value()) << bad;
    // 1900-01-01 has serial 2.0, which fixes where day counting starts.
    EXPECT_EQ(Date::parse("1900-01-01")->serial, 2.0);
}

TEST(Text, CountsCodePointsNotBytes)
{
    // Seven code points, though Æ, ø, ñ and € each take more than one byte. fit pads or cuts by
    // code points, so "é" padded to 3 gets two blanks.
    const std::string s = "Ærø ñ€x";
    EXPECT_EQ(text::length(s), 7u);
    EXPECT_EQ(text::left(s, 3), "Ærø");
    EXPECT_EQ(text::mid(s, 4, 2), "ñ€");
    EXPECT_EQ(text::right(s, 2), "€x");
    EXPECT_EQ(text::fit("é", 3), "é  ");
    EXPECT_EQ(text::fit("héllo", 2), "hé");
    EXPECT_EQ(text::trim("   "), "");
}

TEST(Error, CarriesNumberAndStandardText)
{
    // An Error given only a number takes its standard text; an explicit description replaces that
    // text.
    const Error e(438);
    EXPECT_EQ(e.number(), 438);
    EXPECT_EQ(e.description(), "Object does not support this property or method");
    EXPECT_EQ(Error(3024, "custom").description(), "custom");
}

} // namespace
