#pragma once
// The object tables of the SNMP UPS agents: what net-snmp's snmpd serves (one `override OID
// TYPE VALUE` line per object) for each model the SNMP UPS drivers tell apart, sound or in one
// of its alarm states. Tables are indexed as the real agents index them (the PowerNet phase
// tables by table, line and phase) and every value is in the unit the real agent sends.
#include <string>
#include <vector>

#include "SnmpAgent.h"

namespace qxsim {

enum class SnmpUpsModel {
    PowerNet,     // 0x31B single-phase PowerNet agent
    Ita0510k,     // 0x31E
    Zh20klFirst,  // 0x323 Variant 1: the first object set
    Zh20klSecond, // 0x323 other Variants: the second object set
    MgG5000,      // 0x324
    Ita1620k,     // 0x327
    PowerNet3,    // 0x328 three-phase PowerNet agent
    Webpow,       // 0x32C
};

// The agent's objects: state 0 sound, 1 its alarm state, 2 its second alarm state (the same
// as 1 for a model that has none).
std::vector<SnmpObject> SnmpUpsObjects(SnmpUpsModel model, int state);

}  // namespace qxsim
