/*
 * Carries one poll of one agent. Open() takes the host from the point's address text, builds the
 * target and a session, and gives the shared PDU its single binding slot. GetScaled, GetText and
 * Walk then send every request through SnmpGetText or SnmpWalk with that same session, PDU and
 * target. Each request's status passes through Note, which sets m_stopped or m_noWalks when the
 * agent was not reached, and later requests check these flags before sending. Run drives a step
 * table: it stores each value into the caller's record by offset and lists in m_took the offsets
 * that received one.
 */
#include "engines/SnmpPoll.h"

#include <stdio.h>

#include <string>

#include "engines/SnmpFuncs.h"
#include "engines/SnmpWalk.h"

using namespace Snmp_pp;

namespace qx {

SnmpPoll::SnmpPoll() { m_host[0] = '\0'; }

SnmpPoll::~SnmpPoll() {
    // Cleanup runs only for a poll whose session was made, as m_open records.
    if (m_open) Snmp::socket_cleanup();
}

bool SnmpPoll::HostOf(const char* addrText, size_t size, char* host) {
    host[0] = '\0';
    if (!addrText) return false;
    const size_t len = strnlen(addrText, size);
    if (len <= 4) return false;
    // The four characters before the host are skipped whatever they are ("udp:", "snmp").
    const char* colon = (const char*)memchr(addrText + 4, ':', len - 4);
    const size_t end = colon ? (size_t)(colon - addrText) : len;
    // The host is neither empty nor longer than the buffer.
    if (end == 4 || end - 4 > (size_t)kMaxHost) return false;
    memcpy(host, addrText + 4, end - 4);
    host[end - 4] = '\0';
    return true;
}

bool SnmpPoll::Open(const tagSMItem* item, const char* errLine, bool slot, bool countLine) {
    if (!item) return false;
    const char* text = item->AddrText;
    // The %.*s precision with strnlen prints the text even when it has no terminator inside its
    // array.
    printf("SNMP.def %.*s\n", (int)strnlen(text, sizeof item->AddrText), text);
    if (!HostOf(text, sizeof item->AddrText, m_host)) {
        printf("SNMP.dst refused: no host of 1..%d characters after the first four\n", kMaxHost);
        return false;
    }
    printf("SNMP.dst %s\n", m_host);
    IpAddress address(m_host);
    if (!address.valid()) {
        printf("SNMP.dst %s is no address\n", m_host);
        return false;
    }
    Snmp::socket_startup();
    m_target = CTarget(address);
    int status = SNMP_CLASS_SUCCESS;
    // The constructor reports through status. On failure the session is dropped and m_open stays
    // false, so every later request returns without sending.
    m_snmp.reset(new Snmp(status, 0, false));
    if (status != SNMP_CLASS_SUCCESS) {
        printf(errLine, Snmp::error_msg(status));
        m_snmp.reset();
        return false;
    }
    m_open = true;
    if (slot) {
        // SnmpGetText overwrites binding 0 with each requested oid, so the oid given here is never
        // asked for.
        m_pdu += Vb(Oid("1.3.6.1.2.1.1.1.0"));
        if (countLine) printf("SNMP.get_vb_cnt %d\n", m_pdu.get_vb_count());
    }
    return true;
}

void SnmpPoll::Note(int status, bool walk) {
    // Only a time-out or a transport failure counts here. An error status from an agent that
    // answered leaves every flag as it is.
    if (!SnmpUnreachable(status)) return;
    if (walk) {
        // An agent may answer GET and leave GETNEXT/GETBULK unanswered: the GETs go on.
        if (!m_noWalks) printf("SNMP %s: no answer to a walk, no further walk this poll\n", m_host);
        m_noWalks = true;
    } else if (!m_stopped) {
        m_stopped = true;
        printf("SNMP %s not reached: no further request this poll\n", m_host);
    }
}

bool SnmpPoll::GetScaled(const char* oid, int32_t mul, int32_t div, int32_t& value) {
    value = 0;
    if (!m_open || m_stopped) return false;
    std::string text;
    const int status = SnmpGetText(*m_snmp, m_pdu, m_target, oid, text);
    Note(status, false);
    Vb answer;
    // A success whose response has no binding 0 counts as no value. m_answered is what Result()
    // reports.
    if (status != SNMP_CLASS_SUCCESS || !m_pdu.get_vb(answer, 0)) return false;
    m_answered = true;
    value = SnmpScaled(answer, mul, div);
    return true;
}

bool SnmpPoll::GetText(const char* oid, std::string& text) {
    text.clear();
    if (!m_open || m_stopped) return false;
    const int status = SnmpGetText(*m_snmp, m_pdu, m_target, oid, text);
    Note(status, false);
    // A false return always comes with an empty text.
    if (status != SNMP_CLASS_SUCCESS) {
        text.clear();
        return false;
    }
    m_answered = true;
    return true;
}

void SnmpPoll::Store(void* rec, size_t size, uint16_t at, int32_t v) {
    // The cast to size_t keeps at + 4 from overflowing. Example: with size 20, at 16 is written
    // and at 17 is not.
    if (!rec || at == kSnmpNone || (size_t)at + sizeof v > size) return;
    memcpy((char*)rec + at, &v, sizeof v);
}

bool SnmpPoll::StoreCell(unsigned long n, const Vb& vb, const SnmpColumn* columns, size_t count,
                         void* rec, size_t size, bool byLast, std::vector<uint16_t>* took) {
    const Oid& o = vb.get_oid();
    const unsigned long len = o.len();
    // The binding needs the column at index n and the row at index n + 1.
    if (len <= n + 1) return false;
    const SmiUINT32 column = o[(int)n];
    SmiUINT32 row = o[(int)n + 1];
    bool first = true;  // the row lies in the first table and line
    if (byLast) {
        // Example: for entry.col.1.1.2 the row is 2, and first stays true only because the
        // sub-identifiers between the column and the last are all 1.
        row = o[(int)len - 1];
        for (unsigned long i = n + 1; i + 1 < len; i++) first = first && o[(int)i] == 1;
    }
    const char* text = vb.get_printable_value();
    // The trace comes before the row filter, so every binding of the table is printed.
    printf("SNMP Phase %u.%u = %s\r\n", (unsigned)column, (unsigned)row, text);
    // Rows outside 1..3 would index past at[3], since row 1 goes to at[0].
    if (!first || row < 1 || row > 3) return false;
    bool stored = false;
    for (size_t i = 0; i < count; i++) {
        // Several entries may carry the same column number; each one stores.
        if (columns[i].column != column || columns[i].at[row - 1] == kSnmpNone) continue;
        Store(rec, size, columns[i].at[row - 1], SnmpScaled(vb, columns[i].x10 ? 10 : 1, 1));
        if (took) took->push_back(columns[i].at[row - 1]);
        stored = true;
    }
    return stored;
}

bool SnmpPoll::Took(uint16_t at) const {
    for (uint16_t t : m_took)
        if (t == at) return true;
    return false;
}

void SnmpPoll::MarkTook(uint16_t at) {
    if (at != kSnmpNone && !Took(at)) m_took.push_back(at);
}

void SnmpPoll::Walk(const char* entry, const SnmpColumn* columns, size_t count, void* rec,
                    size_t size, bool byLast) {
    if (!m_open || m_stopped || m_noWalks) return;
    // n is the entry's count of sub-identifiers, so a binding's column sits at index n.
    const Oid base(entry);
    const unsigned long n = base.len();
    SnmpWalkEnd end = SnmpWalk(*m_snmp, m_pdu, m_target, base, kMaxRepetitions, kMaxWalkRequests,
                               [&](const Vb& vb) {
                                   StoreCell(n, vb, columns, count, rec, size, byLast, &m_took);
                               });
    // A walk counts as answered when SnmpWalk reports rows, even if none of them was stored.
    if (end.rows > 0) m_answered = true;
    // A walk's unreachable status ends only the walks; GETs go on.
    Note(end.status, true);
}

void SnmpPoll::Run(const SnmpStep* steps, size_t count, void* rec, size_t size, bool keep) {
    for (size_t i = 0; i < count; i++) {
        const SnmpStep& s = steps[i];
        if (s.columns) {
            Walk(s.oid, s.columns, s.columnCount, rec, size, s.phaseByLast);
            continue;
        }
        int32_t v = 0;
        // A per of 0 is read as 1, so div stays above 0. Example: SnmpGetMinutes10 with 180000
        // TimeTicks gives 180000 × 10 / 6000 = 300.
        const bool got = GetScaled(s.oid, s.x10 ? 10 : 1, s.per ? s.per : 1, v);
        if (!got && keep) continue;
        for (uint16_t at : s.at) {
            Store(rec, size, at, v);
            // After a failed GET without keep, the fields hold 0, but Took stays false for them.
            if (got) MarkTook(at);
        }
        // Example: bit 3, normal 0 and an answer of 2 set 0x8. A failed GET or a bit outside 0..31
        // sets nothing.
        if (got && s.bit >= 0 && s.bit < 32 && v != s.normal) m_flagWord |= 1u << s.bit;
    }
}

}  // namespace qx
