// Numbers as people write them: plain decimals for ordinary magnitudes, exponent form only for
// the very large and the very small, the fewest digits that read back to the same value, and
// whole numbers exact in 64 bits.
#include "quorvex/base/Error.h"
#include "quorvex/base/Variant.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>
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

// Values with a few decimals are written by a shorter path than the general one: the text must
// be the general one's exactly (the shortest digits that read back), for decimals of every
// length around the path's limits, negatives, neighbours of each value and the magnitudes at
// its edges.
TEST(NumberText, ValuesWithFewDecimalsReadTheSameAsTheGeneralShortestForm)
{
    const auto general = [](double v) {
        char buf[400];
        const double m = std::fabs(v);
        const bool plain = m >= 1e-4 && m < 1e15;
        auto r = std::to_chars(buf, buf + sizeof buf, v, plain ? std::chars_format::fixed : std::chars_format::scientific);
        return std::string(buf, r.ptr);
    };
    std::mt19937_64 rng(26);
    std::vector<double> values = {1e-4, 1.0001e-4, 9.9999e-5, 1e9, 999999999.9999, 999999999.99995, 0.5, 2.0,
                                  1234.5, 0.1 + 0.2, 1.005, 33.33, 1e-3 / 3, 100.0 / 3};
    for (int i = 0; i < 20000; ++i) {
        const int decimals = static_cast<int>(rng() % 7);             // 0 to 6
        const auto digits = static_cast<std::int64_t>(rng() % 20000000000000ULL); // up to 13 digits
        values.push_back(static_cast<double>(digits) / std::pow(10.0, decimals));
        // Any double from the path's lower limit to twice its upper one.
        const auto lo = std::bit_cast<std::uint64_t>(1e-4), hi = std::bit_cast<std::uint64_t>(2e9);
        values.push_back(std::bit_cast<double>(lo + rng() % (hi - lo)));
    }
    for (const double v : std::vector<double>(values)) {
        values.push_back(std::nextafter(v, 0.0));
        values.push_back(std::nextafter(v, 2e9));
    }
    for (const double v : values) {
        if (v < 1e-4 || v >= 1e15) // the exponent form is the general path's alone
            continue;
        ASSERT_EQ(numtext::formatDouble(v), general(v)) << std::hexfloat << v;
        ASSERT_EQ(numtext::formatDouble(-v), "-" + general(v)) << std::hexfloat << v;
    }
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
