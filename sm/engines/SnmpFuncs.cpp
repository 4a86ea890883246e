/*
 * Helpers that turn SNMP responses into text and numbers. SnmpGetText sends a GET for one object
 * and gives back its printable value or a status. SnmpLeadingNumber reads a text's leading
 * integer, held to the int64 range. SnmpNumber and SnmpScaled take a binding's value from its
 * integer syntax where it has one, else from its text. The underscore functions wrap these for
 * callers that want an int, a string, a bulk count or backslashes blanked.
 */
#include "engines/SnmpFuncs.h"

#include <limits.h>
#include <stdio.h>

#include "Decimal.h"

using namespace Snmp_pp;

namespace qx {

// Skips leading whitespace and one sign, then reads digits up to the first non-digit; " -12x"
// gives -12, and a text without digits gives 0.
int64_t SnmpLeadingNumber(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // Accumulate as a negative number so that INT64_MIN itself fits.
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        int d = *p - '0';
        // Checks before multiplying, so an overflowing run sticks at INT64_MIN and its remaining
        // digits are consumed rather than wrapping.
        if (v < (INT64_MIN + d) / 10) {
            v = INT64_MIN;
            while (p[1] >= '0' && p[1] <= '9') ++p;
            break;
        }
        v = v * 10 - d;
    }
    if (negative) return v;
    // -INT64_MIN does not fit, so a positive overflow such as "9223372036854775808" returns
    // INT64_MAX.
    return v == INT64_MIN ? INT64_MAX : -v;
}

int64_t SnmpNumber(const Vb& vb) {
    const SnmpSyntax* v = vb.get_value();
    if (const SnmpInt32* i = dynamic_cast<const SnmpInt32*>(v)) return (long)*i;
    if (const SnmpUInt32* u = dynamic_cast<const SnmpUInt32*>(v)) return (int64_t)(unsigned long)*u;
    if (const Counter64* c = dynamic_cast<const Counter64*>(v))
        return c->value() > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)c->value();
    return SnmpLeadingNumber(vb.get_printable_value());
}

int32_t SnmpScaled(const Vb& vb, int32_t mul, int32_t div) {
    const SnmpSyntax* v = vb.get_value();
    const bool numeric = dynamic_cast<const SnmpInt32*>(v) || dynamic_cast<const SnmpUInt32*>(v) ||
                         dynamic_cast<const Counter64*>(v);
    int32_t out;
    // Only non-integer syntaxes, such as octet strings, are offered to DecimalTimes; when it
    // declines, the number path below is used.
    if (!numeric && DecimalTimes(vb.get_printable_value(), mul, div, &out)) return out;
    // A number (or a text's leading one beyond the int range, or none: 0), held to int.
    return RoundedRatio(SnmpNumber(vb), mul, div);
}

int SnmpGetText(Snmp& snmp, Pdu& pdu, const CTarget& target, const char* oid, std::string& text) {
    text.clear();
    // One object per GET: bindings left from an earlier response are not sent along (a
    // version-1 agent fails the whole request when one of them no longer exists).
    Vb vb(Oid(oid ? oid : "", true));
    pdu.set_vblist(&vb, 1);

    int status = oid && vb.valid() ? snmp.get(pdu, target) : SNMP_CLASS_INVALID_OID;
    Vb answer;
    // A success whose response carries no binding counts as an invalid PDU, so text stays empty.
    if (status == SNMP_CLASS_SUCCESS && !pdu.get_vb(answer, 0)) status = SNMP_CLASS_INVALID_PDU;
    if (status != SNMP_CLASS_SUCCESS) {
        printf("SNMP.get err %s\n", Snmp::error_msg(status));
        return status;
    }
    // A version-2c agent answers an object it lacks with an exception in place of a value.
    const SmiUINT32 syntax = answer.get_syntax();
    if (syntax == sNMP_SYNTAX_NOSUCHOBJECT || syntax == sNMP_SYNTAX_NOSUCHINSTANCE ||
        syntax == sNMP_SYNTAX_ENDOFMIBVIEW) {
        printf("SNMP.get err %s\n", syntax == sNMP_SYNTAX_NOSUCHOBJECT     ? "noSuchObject"
                                    : syntax == sNMP_SYNTAX_NOSUCHINSTANCE ? "noSuchInstance"
                                                                           : "endOfMibView");
        // These exceptions are reported as noSuchName, so callers handle a version-2c missing
        // object like a version-1 error.
        return SNMP_ERROR_NO_SUCH_NAME;
    }
    text = answer.get_printable_value();
    printf("SNMP.get val=%s\n", text.c_str());
    return status;
}

}  // namespace qx

int _oidGet(Snmp& snmp, Pdu& pdu, const CTarget& target, const char* oid) {
    std::string text;
    if (qx::SnmpGetText(snmp, pdu, target, oid, text) != SNMP_CLASS_SUCCESS) return 0;
    int64_t v = qx::SnmpLeadingNumber(text.c_str());
    // Any failed GET reads as 0; a value beyond int is held to INT_MIN or INT_MAX.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

std::string _oidGetStr(Snmp& snmp, Pdu& pdu, const CTarget& target, const char* oid) {
    std::string text;
    qx::SnmpGetText(snmp, pdu, target, oid, text);
    return text;
}

// Sends a GETBULK with no non-repeaters from the bindings already in pdu and returns the count of
// bindings in the response, or 0 on error.
int _oidBulk(Snmp& snmp, Pdu& pdu, const CTarget& target, int maxRepetitions) {
    int count = 0;
    int status = snmp.get_bulk(pdu, target, 0, maxRepetitions);
    if (status != SNMP_CLASS_SUCCESS)
        printf("SNMP.bulk err %s\n", Snmp::error_msg(status));
    else
        count = pdu.get_vb_count();
    printf("SNMP.bulk %d\n", count);
    return count;
}

void _strFix(std::string& text) {
    for (size_t pos = text.find('\\'); pos != std::string::npos; pos = text.find('\\', pos + 1))
        text[pos] = ' ';
}
