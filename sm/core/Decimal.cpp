#include "Decimal.h"

namespace qx {

namespace {

const int kMaxDigits = 12;            // significant digits kept: below 2^40
const int32_t kMaxScale = 1000000;    // mul and div: below 2^20, so their product stays below 2^60
const uint64_t kLimit = 1ull << 62;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// num / den to the nearest (half away from zero), num below 2^62 and den below 2^61; negative
// when neg. False beyond the int32 range.
bool Nearest(uint64_t num, uint64_t den, bool neg, int32_t* out) {
    const uint64_t q = (2 * num + den) / (2 * den);
    if (q > (neg ? 2147483648ull : 2147483647ull)) return false;
    *out = neg ? (int32_t)(-(int64_t)q) : (int32_t)q;
    return true;
}

}  // namespace

bool DecimalTimes(const char* text, int32_t mul, int32_t div, int32_t* out) {
    if (!text || !out || mul == 0 || mul < -kMaxScale || mul > kMaxScale || div < 1 ||
        div > kMaxScale)
        return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool neg = false;
    if (*p == '-' || *p == '+') neg = *p++ == '-';
    // The number is mant * 10^exp.
    uint64_t mant = 0;
    int exp = 0, kept = 0;
    bool digits = false;
    for (; IsDigit(*p); ++p) {
        digits = true;
        if (mant == 0 && *p == '0') continue;
        if (kept < kMaxDigits) {
            mant = mant * 10 + (uint64_t)(*p - '0');
            kept++;
        } else {
            exp++;
        }
    }
    if (*p == '.') {
        for (++p; IsDigit(*p); ++p) {
            digits = true;
            if (kept >= kMaxDigits) continue;
            if (mant == 0 && *p == '0') {
                exp--;
                continue;
            }
            mant = mant * 10 + (uint64_t)(*p - '0');
            kept++;
            exp--;
        }
    }
    if (!digits) return false;
    if ((*p == 'e' || *p == 'E') &&
        (IsDigit(p[1]) || ((p[1] == '-' || p[1] == '+') && IsDigit(p[2])))) {
        ++p;
        bool eneg = false;
        if (*p == '-' || *p == '+') eneg = *p++ == '-';
        int e = 0;
        for (; IsDigit(*p); ++p)
            if (e < 1000) e = e * 10 + (*p - '0');
        exp += eneg ? -e : e;
    }
    if (mant == 0) {
        *out = 0;
        return true;
    }
    if (mul < 0) neg = !neg;
    uint64_t num = mant * (uint64_t)(mul < 0 ? -(int64_t)mul : mul);
    uint64_t den = (uint64_t)div;
    for (; exp > 0; exp--) {
        // Past 2^62 / 10 the quotient lies far beyond the int32 range.
        if (num > kLimit / 10) return false;
        num *= 10;
    }
    for (; exp < 0; exp++) {
        // A denominator past 10^18 leaves less than a half: the nearest integer is 0.
        if (den > 100000000000000000ull) {
            *out = 0;
            return true;
        }
        den *= 10;
    }
    return Nearest(num, den, neg, out);
}

int64_t NearestQuotient(int64_t num, int64_t den) {
    if (den < 1) return 0;
    const int64_t q = num / den, r = num % den;
    // |r| < den: twice it cannot overflow where den itself fits below 2^62.
    const uint64_t twice = 2 * (uint64_t)(r < 0 ? -r : r);
    if (twice >= (uint64_t)den) return num < 0 ? q - 1 : q + 1;
    return q;
}

int32_t RoundedRatio(int64_t v, int32_t mul, int32_t div) {
    if (div < 1 || v == 0 || mul == 0) return 0;
    const bool neg = (v < 0) != (mul < 0);
    const uint64_t a = v < 0 ? (uint64_t)(-(v + 1)) + 1 : (uint64_t)v;
    const uint64_t m = mul < 0 ? (uint64_t)(-(int64_t)mul) : (uint64_t)mul;
    int32_t out;
    if (a > kLimit / m || (uint64_t)div >= kLimit || !Nearest(a * m, (uint64_t)div, neg, &out))
        return neg ? INT32_MIN : INT32_MAX;
    return out;
}

}  // namespace qx
