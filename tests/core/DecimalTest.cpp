// Numbers a unit sends as text, and counts scaled into a row's unit: the nearest integer,
// halves away from zero, from the decimal digits themselves.
#include <limits.h>
#include <stdint.h>

#include "Decimal.h"
#include "gtest/gtest.h"

namespace {

TEST(Decimal, TextTimesAFactorIsItsNearestInteger) {
    struct Case {
        const char* text;
        int32_t mul, div;
        bool ok;
        int32_t want;
    } cases[] = {
        {"230.4", 10, 1, true, 2304},
        {"230.46", 10, 1, true, 2305},   // more decimals than the row: nearest, not 2304
        {"230.44", 10, 1, true, 2304},
        {"2.2355", 1000, 1, true, 2236}, // a half: away from zero
        {"-12.75", 10, 1, true, -128},
        {" 50.1 Hz", 10, 1, true, 501},
        {"0.502", 1000, 1, true, 502},
        {"10.20", 100, 1, true, 1020},
        {"+23.4", 10, 1, true, 234},
        {".5", 1, 1, true, 1},
        {"007", 1, 1, true, 7},
        {"2.5e1", 1, 1, true, 25},
        {"1.5E-1", 10, 1, true, 2},
        {"1e", 1, 1, true, 1},           // an exponent without digits is not read
        {"0.0000000000000000000004", 1, 1, true, 0},
        {"1800", 10, 60, true, 300},     // seconds in tenths of a minute
        {"1234", 10, 60, true, 206},
        {"-2147483648", 1, 1, true, INT32_MIN},
        {"2147483647.4", 1, 1, true, INT32_MAX},
        {"2147483647.5", 1, 1, false, 0},
        {"3000000000", 1, 1, false, 0},
        {"1e400", 1, 1, false, 0},
        {"On Line", 10, 1, false, 0},
        {"-", 1, 1, false, 0},
        {"", 1, 1, false, 0},
        {"1", 2000000, 1, false, 0},     // a factor beyond 10^6
        {"1", 1, 0, false, 0},
    };
    for (const Case& c : cases) {
        int32_t out = -77;
        EXPECT_EQ(qx::DecimalTimes(c.text, c.mul, c.div, &out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.want : -77) << c.text;
    }
    int32_t out = 0;
    EXPECT_FALSE(qx::DecimalTimes(nullptr, 1, 1, &out));
}

TEST(Decimal, CountsInAnotherUnitAreTheirNearestInteger) {
    struct Case {
        int64_t v;
        int32_t mul, div;
        int32_t want;
    } cases[] = {
        {1800, 10, 60, 300},       // 1800 s are 30.0 minutes
        {240, 10, 60, 40},
        {1234, 10, 60, 206},       // 20.57 minutes
        {724000, 10, 6000, 1207},  // TimeTicks: 120.67 minutes
        {905, 1, 10, 91},          // hundredths into tenths, a half away from zero
        {-15, 1, 10, -2},
        {-14, 1, 10, -1},
        {230, 10, 1, 2300},
        {INT64_MAX, 10, 1, INT32_MAX},
        {INT64_MIN, 1, 1, INT32_MIN},
        {5, 1, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(qx::RoundedRatio(c.v, c.mul, c.div), c.want) << c.v;
    // Means: 63 over 2 rows is 31.5, 2012 over 3 is 670.67.
    EXPECT_EQ(qx::NearestQuotient(63, 2), 32);
    EXPECT_EQ(qx::NearestQuotient(2012, 3), 671);
    EXPECT_EQ(qx::NearestQuotient(-63, 2), -32);
    EXPECT_EQ(qx::NearestQuotient(1011, 3), 337);
    EXPECT_EQ(qx::NearestQuotient(INT64_MAX, INT64_MAX), 1);
    EXPECT_EQ(qx::NearestQuotient(5, 0), 0);
}

}  // namespace
