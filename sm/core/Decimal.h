#pragma once
// Numbers a unit sends, stored as the nearest integer in their row's unit: a decimal text
// ("230.4", "-12.75 V", "2.5e1") taken digit by digit, never through a binary product that
// lies a hair below it, and an integer count scaled into another unit (seconds into tenths of
// a minute). Halves round away from zero.
//
//   int32_t v;
//   qx::DecimalTimes("230.46", 10, 1, &v);   // 2305: tenths of a volt
//   qx::DecimalTimes("2.2354", 1000, 1, &v); // 2235: thousandths
//   qx::RoundedRatio(1234, 10, 60);          // 206: 1234 s in tenths of a minute (205.67)
#include <stdint.h>

namespace qx {

// The decimal number at the start of text (blanks, an optional sign, digits with an optional
// fraction, an optional exponent; whatever follows is not read) times mul and divided by div,
// to the nearest integer. mul and div lie within 1..10^6 in magnitude (div above 0). False,
// *out untouched, for a null text or one without a digit where the number starts, a div or mul
// outside that range, and a result beyond the int32 range. Digits past the 12th significant
// one do not count.
bool DecimalTimes(const char* text, int32_t mul, int32_t div, int32_t* out);

// v times mul divided by div (above 0), to the nearest integer, held to the int32 range.
int32_t RoundedRatio(int64_t v, int32_t mul, int32_t div);

// num / den (den above 0) to the nearest integer: a mean of den readings (63 over 2 is 32).
int64_t NearestQuotient(int64_t num, int64_t den);

}  // namespace qx
