/*
 * Builds the object list a simulated Windows server's agent serves, from one WinServer: the system
 * description and name, the six ip counters, host uptime and process count, then the processor and
 * storage table cells, one row at a time.
 */
#include "SnmpServer.h"

namespace qxsim {

std::vector<SnmpObject> ServerObjects(const WinServer& s) {
    std::vector<SnmpObject> o;
    o.push_back(SnmpScalar("1.3.6.1.2.1.1.1.0",
                           SnmpText("Hardware: Intel64 Family 6 Model 85 Stepping 7 AT/AT COMPATIBLE - "
                                    "Software: Windows Version 6.3 (Build 17763 Multiprocessor Free)")));
    o.push_back(SnmpScalar("1.3.6.1.2.1.1.5.0", SnmpText(s.name)));
    static const char* const kIp[6] = {"1.3.6.1.2.1.4.3.0",  "1.3.6.1.2.1.4.4.0",  "1.3.6.1.2.1.4.5.0",
                                       "1.3.6.1.2.1.4.10.0", "1.3.6.1.2.1.4.11.0", "1.3.6.1.2.1.4.12.0"};
    // kIp[i] is paired with s.ip[i], so the array order must match the order given for
    // WinServer::ip.
    for (int i = 0; i < 6; i++) o.push_back(SnmpScalar(kIp[i], SnmpCounter(s.ip[i])));
    o.push_back(SnmpScalar("1.3.6.1.2.1.25.1.1.0", SnmpTicks(s.uptime)));
    o.push_back(SnmpScalar("1.3.6.1.2.1.25.1.6.0", SnmpGauge(s.processes)));
    const char* cpu = "1.3.6.1.2.1.25.3.3.1";
    for (size_t i = 0; i < s.loads.size(); i++) {
        // Processor rows begin at index 2, so loads[0] becomes row 2 and four loads fill rows 2 to
        // 5.
        const uint32_t index = 2 + (uint32_t)i;
        // Every processor row gets the OID value 0.0 in column 1, and its load goes in column 2.
        o.push_back(SnmpCell(cpu, 1, {index}, SnmpOidValue("0.0")));
        o.push_back(SnmpCell(cpu, 2, {index}, SnmpInteger(s.loads[i])));
    }
    const char* stor = "1.3.6.1.2.1.25.2.3.1";
    for (size_t i = 0; i < s.storage.size(); i++) {
        const ServerStorage& st = s.storage[i];
        // Storage rows begin at 1, and column 1 repeats the row index; storage[2] (virtual memory)
        // is row 3 with index cell 3.
        const uint32_t index = 1 + (uint32_t)i;
        o.push_back(SnmpCell(stor, 1, {index}, SnmpInteger((int32_t)index)));
        o.push_back(SnmpCell(stor, 2, {index}, SnmpOidValue(st.type)));
        o.push_back(SnmpCell(stor, 3, {index}, SnmpText(st.descr)));
        o.push_back(SnmpCell(stor, 4, {index}, SnmpInteger(st.units)));
        o.push_back(SnmpCell(stor, 5, {index}, SnmpInteger(st.size)));
        o.push_back(SnmpCell(stor, 6, {index}, SnmpInteger(st.used)));
        o.push_back(SnmpCell(stor, 7, {index}, SnmpCounter(st.failures)));
    }
    return o;
}

}  // namespace qxsim
