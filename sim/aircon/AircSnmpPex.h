#pragma once
// The PeX precision air-conditioner's SNMP agent: the environmental group of its vendor's MIB
// (enterprise 476, 1.3.6.1.4.1.476.1.42.3.4) as the unit's network card serves it.
//
//   temperature (.1.3, Celsius): setting .1.0, tolerance .2.0 and dead band .4.0 (tenths),
//     and the measurement table .3.1 (columns 3 measurement, 4 high threshold, 5 low
//     threshold) with one row per sensor, index 1 the return air;
//   humidity (.2.2, relative): the same layout in percent, its dead band .4.0 in tenths;
//   state (.3): system .1, cooling .2, humidifying .4, dehumidifying .5, fan .7, heating
//     .21 (1 on, 2 off), operating reason .14 and mode .15, and the capacities in percent:
//     cooling .9, heating .10, fan .16, free cooling .17, dehumidifying .18, humidifying .19.
// Temperatures come in whole degrees Celsius, humidities in whole percent, the temperature
// tolerance and both dead bands in tenths of a degree and of a percent.
#include <stdint.h>

#include <vector>

#include "SnmpAgent.h"

namespace qxsim {

struct SnmpPexUnit {
    int32_t tem = 22, temSet = 22, temTol = 10, temDead = 10;  // temTol, temDead: 1.0 C
    int32_t hum = 45, humSet = 45, humTol = 5, humDead = 20;   // humDead: 2.0 %
    int32_t temHigh = 27, temLow = 18, humHigh = 60, humLow = 35;
    int32_t system = 1, cooling = 1, humidifying = 2, dehumidifying = 2, fan = 1, heating = 2;
    int32_t reason = 1, mode = 1;
    int32_t coolCap = 60, heatCap = 0, fanCap = 80, freeCap = 0, dehumCap = 0, humCap = 0;
};

// A unit in trouble (state 1): its room at 40 C and 15 % (cooling lost, the air dried out),
// the fan and compressor running at full capacity.
void AlarmSnmpPex(SnmpPexUnit& u, int state);

// The objects of the unit's agent.
std::vector<SnmpObject> SnmpPexObjects(const SnmpPexUnit& u);

}  // namespace qxsim
