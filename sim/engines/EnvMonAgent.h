#pragma once
// A machine room's environment monitor as its SNMP agent serves it (the example definition
// file SM4096.def): the probe table (probe 1 at the cold aisle's rack inlet, probe 2 in the
// hot aisle; temperatures and humidities in tenths) and the water, smoke and door contacts.
// devsim's snmp-envmon and the engine's tests serve the same objects.
#include <string>
#include <vector>

#include "SnmpAgent.h"

#define QX_ENV ".1.3.6.1.4.1.99999.20."

namespace qxsim {

struct EnvRoom {
    int t1 = 224, h1 = 452, t2 = 318, h2 = 385;  // 22.4 C and 45.2 %, 31.8 C and 38.5 %
    int leak = 0, smoke = 0, door = 0;
};

inline std::vector<SnmpObject> EnvMonObjects(const EnvRoom& e, const std::string& name) {
    return {
        SnmpScalar(".1.3.6.1.2.1.1.5.0", SnmpText(name)),
        SnmpCell(QX_ENV "1.1", 1, {1}, SnmpInteger(1)),
        SnmpCell(QX_ENV "1.1", 1, {2}, SnmpInteger(2)),
        SnmpCell(QX_ENV "1.1", 2, {1}, SnmpText("Rack A1 inlet")),
        SnmpCell(QX_ENV "1.1", 2, {2}, SnmpText("Hot aisle")),
        SnmpCell(QX_ENV "1.1", 3, {1}, SnmpInteger(e.t1)),
        SnmpCell(QX_ENV "1.1", 3, {2}, SnmpInteger(e.t2)),
        SnmpCell(QX_ENV "1.1", 4, {1}, SnmpInteger(e.h1)),
        SnmpCell(QX_ENV "1.1", 4, {2}, SnmpInteger(e.h2)),
        SnmpScalar(QX_ENV "2.1.0", SnmpInteger(e.leak)),
        SnmpScalar(QX_ENV "2.2.0", SnmpInteger(e.smoke)),
        SnmpScalar(QX_ENV "2.3.0", SnmpInteger(e.door)),
    };
}

}  // namespace qxsim
