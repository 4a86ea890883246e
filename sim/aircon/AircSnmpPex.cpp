#include "AircSnmpPex.h"

namespace qxsim {

#define PEX ".1.3.6.1.4.1.476.1.42.3.4."

void AlarmSnmpPex(SnmpPexUnit& u, int state) {
    if (state != 1) return;
    u.tem = 40;
    u.hum = 15;
    u.coolCap = 100;
    u.fanCap = 100;
}

std::vector<SnmpObject> SnmpPexObjects(const SnmpPexUnit& u) {
    std::vector<SnmpObject> o;
    auto scalar = [&](const char* oid, int32_t v) { o.push_back(SnmpScalar(oid, SnmpInteger(v))); };
    auto cell = [&](const char* entry, uint32_t column, int32_t v) {
        o.push_back(SnmpCell(entry, column, {1}, SnmpInteger(v)));
    };
    scalar(PEX "1.3.1.0", u.temSet);
    scalar(PEX "1.3.2.0", u.temTol);
    scalar(PEX "1.3.4.0", u.temDead);
    cell(PEX "1.3.3.1", 1, 1);  // the sensor's index
    cell(PEX "1.3.3.1", 3, u.tem);
    cell(PEX "1.3.3.1", 4, u.temHigh);
    cell(PEX "1.3.3.1", 5, u.temLow);
    scalar(PEX "2.2.1.0", u.humSet);
    scalar(PEX "2.2.2.0", u.humTol);
    scalar(PEX "2.2.4.0", u.humDead);
    cell(PEX "2.2.3.1", 1, 1);
    cell(PEX "2.2.3.1", 3, u.hum);
    cell(PEX "2.2.3.1", 4, u.humHigh);
    cell(PEX "2.2.3.1", 5, u.humLow);
    scalar(PEX "3.1.0", u.system);
    scalar(PEX "3.2.0", u.cooling);
    scalar(PEX "3.4.0", u.humidifying);
    scalar(PEX "3.5.0", u.dehumidifying);
    scalar(PEX "3.7.0", u.fan);
    scalar(PEX "3.9.0", u.coolCap);
    scalar(PEX "3.10.0", u.heatCap);
    scalar(PEX "3.14.0", u.reason);
    scalar(PEX "3.15.0", u.mode);
    scalar(PEX "3.16.0", u.fanCap);
    scalar(PEX "3.17.0", u.freeCap);
    scalar(PEX "3.18.0", u.dehumCap);
    scalar(PEX "3.19.0", u.humCap);
    scalar(PEX "3.21.0", u.heating);
    return o;
}

}  // namespace qxsim
