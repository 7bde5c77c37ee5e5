// Numbers as people write them: plain decimals for ordinary magnitudes, exponent form only for
// the very large and the very small, the fewest digits that read back to the same value, and
// whole numbers exact in 64 bits.
#include "quorvex/base/Error.h"
#include "quorvex/base/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace qvkm;

namespace {

int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

struct TextCase {
    Variant v;
    const char* text;
};

// The rule: plain decimals from 1E-04 up to below 1E+15, exponent form outside, and every
// text reads back to exactly the value shown.
TEST(NumberText, PlainDecimalsForOrdinaryMagnitudesExponentsBeyond)
{
    const TextCase cases[] = {
        {Variant(100000.0), "100000"},
        {Variant(3000000000.0), "3000000000"},
        {Variant(0.0001), "0.0001"},
        {Variant(0.00012), "0.00012"},
        {Variant(0.00009), "9E-05"},
        {Variant(1.5e-7), "1.5E-07"},
        {Variant(999999999999999.0), "999999999999999"},
        {Variant(1e15), "1E+15"},
        {Variant(-2.5e16), "-2.5E+16"},
        {Variant(1e100), "1E+100"},
        {Variant(1e-100), "1E-100"},
        {Variant(123456.789), "123456.789"},
        {Variant(-0.5), "-0.5"},
        {Variant(0.1 + 0.2), "0.30000000000000004"},
        {Variant(0.0), "0"},
        {Variant(100000.0f), "100000"},
        {Variant(0.1f), "0.1"},
        {Variant(16777216.0f), "16777216"},
        {Variant(1e20f), "1E+20"},
        {Variant(std::int64_t{9007199254740993}), "9007199254740993"},
        {Variant(std::int64_t{9999999999}), "9999999999"},
        {Variant(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Variant(Currency{3000000000LL * 10000}), "3000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.toString(), c.text);
        if (c.v.type() == VarType::Double) { // what is shown reads back to the same double
            const auto back = numtext::parse(c.text);
            ASSERT_TRUE(back.has_value()) << c.text;
            EXPECT_EQ(*back, c.v.toDouble()) << c.text;
            EXPECT_TRUE(Variant(c.text) == c.v) << c.text;
        }
    }
    EXPECT_EQ(Variant(100000.0).toStr(), " 100000");
}

TEST(NumberText, WholeNumbersBeyond32BitsAreLongLongAndExact)
{
    const std::int64_t big = 9007199254740993; // 2^53 + 1: no double holds it
    const Variant v(big);
    EXPECT_EQ(v.type(), VarType::LongLong);
    EXPECT_TRUE(v.isNumeric());
    EXPECT_EQ(v.toInt64(), big);
    EXPECT_EQ(Variant("9007199254740993").toInt64(), big);
    EXPECT_EQ(Variant(" 9007199254740993 ").toInt64(), big);
    EXPECT_TRUE(v == Variant("9007199254740993"));
    EXPECT_FALSE(v == Variant(std::int64_t{9007199254740992}));
    EXPECT_FALSE(v == Variant("9007199254740992"));
    EXPECT_EQ(Variant(std::int64_t{5}).type(), VarType::Long) << "small values stay Long";
    EXPECT_EQ(errorOf([&] { (void)v.toInt32(); }), err::Overflow);
    EXPECT_EQ(errorOf([] { (void)Variant(std::int64_t{2147483648}).toInt32(); }), err::Overflow);
    EXPECT_EQ(Variant(std::int64_t{-2147483648LL}).toInt32(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(numtext::parseInt64("+42"), 42);
    EXPECT_FALSE(numtext::parseInt64("99999999999999999999").has_value());
    EXPECT_FALSE(numtext::parseInt64("1.0").has_value());
}

TEST(NumberText, DatesKeepMillisecondsAndReadTheNumbersOtherToolsStore)
{
    struct DateCase {
        Date d;
        const char* iso;
    };
    const DateCase cases[] = {
        {*Date::parse("2020-01-05 10:00:00.123"), "2020-01-05 10:00:00.123"},
        {*Date::parse("2020-01-05T10:00:00.5"), "2020-01-05 10:00:00.500"},
        {*Date::parse("2020-01-05T10:00:00.123456Z"), "2020-01-05 10:00:00.123"},
        {*Date::parse("1899-12-29 06:00:00.250"), "1899-12-29 06:00:00.250"},
        {Date::fromJulianDay(2459000.5), "2020-05-31"},
        {Date::fromJulianDay(2415018.25), "1899-12-29 18:00:00"},
        {Date::fromUnixTime(1577836800), "2020-01-01"},
        {Date::fromUnixTime(1577836800.25), "2020-01-01 00:00:00.250"},
        {Date::fromUnixTime(-86400), "1969-12-31"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.d.toIso(), c.iso);
        EXPECT_EQ(Date::parse(c.iso)->toIso(), c.iso) << "reads back";
    }
    EXPECT_FALSE(Date::parse("2020-01-05 10:00:00.").has_value());
}

} // namespace
