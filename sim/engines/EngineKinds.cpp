// The devices of the generic engines devsim serves: their setup functions and their kinds.
#include <stdio.h>
#include <string.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DevsimKind.h"
#include "SnmpServer.h"
#include "ModbusMaps.h"
#include "ModbusSlave.h"
#include "SimDevice.h"
#ifdef QX_SIM_NET
#include "NetSim.h"
#endif

namespace devsim {
namespace {

// A temperature/humidity sensor, Modbus unit 1: input registers 30001 (temperature) and
// 30002 (relative humidity) in tenths, the room's (qxsim::ThRoom), wandering a little while
// the room is sound. Marked, the temperature is fixed at the mark's value (5.1 to 34.9
// degrees).
std::shared_ptr<qxsim::ModbusSlave> ThSensor(Running& r) {
    auto th = std::make_shared<qxsim::ModbusSlave>(1);
    th->ServeInput(0, 2);
    r.model = th;
    int temp = r.mark < 0 ? -1 : MarkValue(r.mark, 51, 349);
    if (temp >= 0) r.marked = "Temp=" + std::to_string(temp);
    const qxsim::ThRoom room = ModelOf<qxsim::ThRoom, qxsim::AlarmThRoom>(r);
    const double wander = r.alarm ? 0.0 : 1.0;
    r.tick = [th, temp, room, wander](double t) {
        th->SetInput(0, (uint16_t)(temp >= 0 ? temp : room.tem + (int)(wander * 15.0 * std::sin(t / 40.0))));
        th->SetInput(1, (uint16_t)(room.hum + (int)(wander * 30.0 * std::sin(t / 55.0))));
    };
    r.tick(0);
    return th;
}

void SetupModbusThRtu(qxsim::Device& dev, Running& r) { qxsim::ServeModbusRtu(dev, *ThSensor(r)); }

#ifdef QX_SIM_NET
void SetupModbusThTcp(qxsim::Device& dev, Running& r) { qxsim::ServeModbusTcp(dev, *ThSensor(r)); }
#endif

#ifdef QX_SIM_NET
#define QX_TH_TCP SetupModbusThTcp
#else
#define QX_TH_TCP nullptr
#endif

// A Windows server's agent: its name, uptime and processes, the ip counters, four processors
// and two disks with virtual and physical memory (qxsim::WinServer). The server monitor's type
// has no definition rows: nothing of it alarms.
std::vector<SnmpObject> WinServerAgent(const Running&) { return qxsim::ServerObjects(qxsim::WinServer{}); }

}  // namespace

const std::vector<Kind>& EngineKinds() {
    static const std::vector<Kind> kinds = {
        // raises=
        // A room whose cooling failed: 41.5 C, its air dried to 18.0 % (the engine's summary is
        // the type's template, without alarm captions).
        {.name = "modbus-th",
         .about = "Modbus temperature/humidity sensor, unit 1, input registers 30001-30002 in tenths",
         .line = "9600,N,8,1", .serial = SetupModbusThRtu, .tcp = QX_TH_TCP, .type = 0x1200,
         .stored = "tbModbusDat.Val/Fld/V30001",
         .alarm = {"Temp(1),Hum(2)", nullptr}},
        // The server monitor reads the port and the community from the address text (the
        // engines' default community, which the agent takes, when none is given).
        {.name = "winserver",
         .about = "Windows server's SNMP agent: system, ip, host resources (processors, storage)",
         .type = 0xE10, .alarm = {}, .alarm2 = {}, .agent = WinServerAgent},
        // The SNMP demonstration handler asks the same agent on port 161 and stores nothing.
        {.name = "snmp-demo",
         .about = "Windows server's SNMP agent for the SNMP demonstration handler (sysDescr, sysName, storage)",
         .type = 0xF00, .kept = "none", .alarm = {}, .alarm2 = {}, .agent = WinServerAgent, .port161 = true},
    };
    return kinds;
}

}  // namespace devsim
