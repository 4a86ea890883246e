// End to end: the built plug-ins loaded as a host loads them, a Modbus device simulated behind
// a pseudo-terminal, the generic Modbus engine configured by its definition file, and the
// rows it leaves in SQLite.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "EngineFixture.h"
#include "Limits.h"
#include "ModbusSlave.h"
#include "NetSim.h"
#include "PtySim.h"
#include "SnmpAgent.h"  // qxsim::EndProcess
#include "gtest/gtest.h"

namespace {

const int kType = 0x1200;  // SM4608.def

// A temperature/humidity sensor on an RS-485 bus: input registers 0 and 1 in tenths.
const char kSensor[] =
    "[comm]\n"
    "note=TH-485\n"
    "delay=0\n"
    "brief=T=%1% H=%2%\n"
    "Yk01=0600100001\n"
    "[flds]\n"
    "cnt=2\n"
    "1=30001\n"
    "2=30002\n"
    "[flds.def]\n"
    "1='Temp',1,'T',0,10,1,0,'',600,''\n"
    "2='Hum',1,'H',0,10,1,0,'',900,''\n"
    "[regs4]\n"
    "0=2\n";

// The host, with the board root its definition files are read from.
struct Host : qxtest::E2eRig {
    BoardRoot root;
    ~Host() { Close(); }
};

struct RtuDevice {
    qxsim::ModbusSlave slave{1};
    qxsim::PtySim pty;
    bool Start() {
        qxsim::ServeModbusRtu(pty, slave);
        return pty.Start();
    }
};

TEST(ModbusE2e, FactoryNeedsTheDefinitionFile) {
    Host host;
    host.root.WriteDef(kType, kSensor);
    host.Load();
    EXPECT_EQ(host.mgr->GetSM(0x1234), nullptr);
    ISMBase* h = host.mgr->GetSM(kType);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetType(), kType);
    EXPECT_EQ(host.mgr->GetSM(kType), h);
    EXPECT_STREQ(h->GetNote(), "TH-485");
}

TEST(ModbusE2e, RtuSensorPolledIntoSqlite) {
    Host host;
    host.root.WriteDef(kType, kSensor);
    host.Load();
    RtuDevice dev;
    if (!dev.Start()) GTEST_SKIP() << "no pseudo-terminal available";
    dev.slave.SetInput(0, 253);
    dev.slave.SetInput(1, 451);

    ISMBase* h = host.Handler(kType);
    ASSERT_NE(h, nullptr);
    std::string def = dev.pty.Definition();
    ISerBase* ch = host.Channel(def, 0x100000);
    ASSERT_NE(ch, nullptr);

    qxhost::PointItem item(11, kType);
    item.Name("th").Addr(1).Port(ch->GetType() & 0xFFFF).Ser(ch);
    ASSERT_NO_FATAL_FAILURE(host.AddPoint(h, item));

    // A good poll.
    h->DoItem(item, 0);
    ASSERT_EQ(h->DataGet(ch, 1, 0), 1);
    EXPECT_EQ(h->DataSize(), 2);
    EXPECT_EQ(h->DataVal(1), 253);
    EXPECT_EQ(h->DataVal(2), 451);
    int bits = 0;
    EXPECT_EQ(h->DataUpd(0, &bits, nullptr, -1, &host.hist), 1);
    EXPECT_EQ(host.db.Str("select group_concat(Fld||'='||Val) from (select * from tbModbusDat "
                          "where SID=11 and DID=0 order by Fld)"),
              "V30001=253,V30002=451");
    EXPECT_EQ(host.db.Str("select Brief||'/'||St from tbSMBrief where SID=11"), "T=25.3 H=45.1/0");
    EXPECT_EQ(host.db.Int("select State from tbModbus where SID=11"), 0);
    EXPECT_EQ(host.db.Int("select State from tbSubSysDetail where SID=11"), 0);
    EXPECT_EQ(host.hist.Int("select count(*) from tbModbus where SID=11"), 1);
    EXPECT_EQ(host.hist.Int("select count(*) from tbModbusDat d join tbModbus m on d.DID=m.DID"), 2);
    EXPECT_EQ(host.db.Str("select FldName||'/'||Ratio from tbSMDef where Type=4608 and Fld=2"), "Hum/10");

    // A control command: write holding register 0x10.
    EXPECT_EQ(h->DoFunc(1, nullptr, 0), 1);
    EXPECT_EQ(dev.slave.Holding(0x10), 1);

    // Failed polls of its only block: nothing is taken from the reply, the host stores "no
    // answer", and the point's last readings stay, in DataVal and in its detail rows.
    struct Fault {
        const char* name;
        qxsim::Fault kind;
    } faults[] = {
        {"exception", qxsim::Fault::Exception},
        {"silence", qxsim::Fault::Silence},
        {"bad CRC", qxsim::Fault::BadCheck},
        {"short", qxsim::Fault::Short},
    };
    dev.slave.SetInput(0, 999);
    for (const Fault& f : faults) {
        dev.pty.InjectFault(f.kind, 1);
        h->DoItem(item, 0);
        EXPECT_EQ(h->DataGet(ch, 1, 0), 0) << f.name;
        EXPECT_EQ(h->DataVal(1), 253) << f.name;
        EXPECT_EQ(h->DataUpd(0, nullptr, nullptr, -1, nullptr), 1) << f.name;
        EXPECT_EQ(host.db.Int("select State from tbModbus where SID=11"), 2) << f.name;
        EXPECT_EQ(host.db.Str("select group_concat(Fld||'='||Val) from (select * from tbModbusDat "
                              "where SID=11 and DID=0 order by Fld)"),
                  "V30001=253,V30002=451")
            << f.name;
    }
    // The device answers again.
    h->DoItem(item, 0);
    ASSERT_EQ(h->DataGet(ch, 1, 0), 1);
    EXPECT_EQ(h->DataVal(1), 999);
    ch->Close();
}

// A Modbus TCP device (a meter behind a gateway, unit 5) on a loopback port: holding registers
// 0x100.. and two coils.
const char kMeter[] =
    "[comm]\n"
    "note=TCP-METER\n"
    "delay=0\n"
    "brief=U=%1% S=%3%\n"
    "Yk02=05000AFF00\n"
    "[flds]\n"
    "cnt=3\n"
    "1=40257\n"
    "2=40258\n"
    "3=00001\n"
    "[flds.def]\n"
    "1='Volt',1,'U',0,10,1,0,'',2600,''\n"
    "2='Curr',1,'I',0,100,1,0,'',10000,''\n"
    "3='Run',1,'S',0,1,0,0,'',0,''\n"
    "[regs1]\n"
    "0=2\n"
    "[regs3]\n"
    "256=2\n";

// The meter of kMeter behind the gateway, its handler and its channel (type code `code`),
// through the built plug-ins. Start asserts: call it with ASSERT_NO_FATAL_FAILURE.
struct TcpMeter {
    static const int kType = 0x1301;
    Host host;
    qxsim::ModbusSlave slave{5};
    qxsim::TcpSim dev;
    ISMBase* h = nullptr;
    ISerBase* ch = nullptr;

    void Start(int code) {
        host.root.WriteDef(kType, kMeter);
        host.Load();
        qxsim::ServeModbusTcp(dev, slave);
        ASSERT_TRUE(dev.Start());
        slave.SetHolding(0x100, 2301);
        slave.SetHolding(0x101, 1234);
        slave.SetCoil(0, true);
        h = host.Handler(kType);
        ASSERT_NE(h, nullptr);
        ch = host.Channel(dev.Definition(), code);
        ASSERT_NE(ch, nullptr);
        ch->SetTimeout(10, 300);  // a silent device costs a third of a second
    }
};

TEST(ModbusE2e, TcpDevicePolledIntoSqlite) {
    TcpMeter meter;
    ASSERT_NO_FATAL_FAILURE(meter.Start(0x200009));
    Host& host = meter.host;
    const int type = TcpMeter::kType;
    qxsim::ModbusSlave& slave = meter.slave;
    qxsim::TcpSim& dev = meter.dev;
    ISMBase* h = meter.h;
    ISerBase* ch = meter.ch;

    qxhost::PointItem item(21, type);
    item.Name("meter").Addr(5).Port(9).Ser(ch);
    ASSERT_EQ(h->ChkDb(item), 1);

    h->DoItem(item, 0);
    ASSERT_EQ(h->DataGet(ch, 5, 0), 1);
    std::vector<qxsim::Bytes> reqs = dev.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(qxsim::ToHex(reqs[0]), "00 01 00 00 00 06 05 01 00 00 00 02");
    EXPECT_EQ(qxsim::ToHex(reqs[1]), "00 02 00 00 00 06 05 03 01 00 00 02");
    int bits = 0;
    EXPECT_EQ(h->DataUpd(0, &bits, nullptr, -1, &host.hist), 1);
    EXPECT_EQ(host.db.Str("select group_concat(Fld||'='||Val) from (select * from tbModbusDat "
                          "where SID=21 and DID=0 and Fld in ('V00001','V00002','V40257','V40258') "
                          "order by Fld)"),
              "V00001=1,V00002=0,V40257=2301,V40258=1234");
    EXPECT_EQ(host.db.Str("select Brief from tbSMBrief where SID=21"), "U=230.1 S=1");
    EXPECT_EQ(host.hist.Int("select count(*) from tbModbusDat d join tbModbus m on d.DID=m.DID "
                            "where m.SID=21"),
              host.db.Int("select count(*) from tbModbusDat where SID=21"));

    // Write coil 10 on.
    EXPECT_EQ(h->DoFunc(2, nullptr, 0), 1);
    EXPECT_TRUE(slave.Coil(10));

    // Failed polls take nothing: an exception, silence, a short answer, a stale transaction.
    slave.SetHolding(0x100, 2399);
    struct Fault {
        const char* name;
        qxsim::Fault device;
        qxsim::ModbusFault modbus;
    } faults[] = {
        {"exception", qxsim::Fault::Exception, qxsim::ModbusFault::None},
        {"silence", qxsim::Fault::Silence, qxsim::ModbusFault::None},
        {"short", qxsim::Fault::Short, qxsim::ModbusFault::None},
        {"transaction", qxsim::Fault::None, qxsim::ModbusFault::WrongTransaction},
    };
    // Both blocks fail (a silent or short read closes the link; the next request opens it
    // again and meets the fault too): no answer, the point's last readings kept.
    for (const Fault& f : faults) {
        dev.ClearFaults();
        if (f.device != qxsim::Fault::None) dev.InjectFault(f.device, 2);
        if (f.modbus != qxsim::ModbusFault::None) {
            slave.FaultOnce(f.modbus);
            slave.FaultOnce(f.modbus);
        }
        h->DoItem(item, 0);
        EXPECT_EQ(h->DataGet(ch, 5, 0), 0) << f.name;
        EXPECT_EQ(h->DataVal(1), 2301) << f.name;
        EXPECT_EQ(h->DataVal(3), 1) << f.name;
        EXPECT_EQ(h->DataUpd(0, nullptr, nullptr, -1, nullptr), 1) << f.name;
        EXPECT_EQ(host.db.Int("select State from tbModbus where SID=21"), 2) << f.name;
        slave.ClearFault();
    }
    dev.ClearFaults();
    h->DoItem(item, 0);
    ASSERT_EQ(h->DataGet(ch, 5, 0), 1);  // a dropped link is made again by IsOpened
    EXPECT_EQ(h->DataVal(1), 2399);
    ch->Close();
}

// A bad reply does not end the poll: the meter answers its coil block short, with 8 bytes or
// not at all, which closes the TCP link; the holding block's request opens the link again and
// is read (230.4 V, 10.20 A), the coils keep their last reading.
TEST(ModbusE2e, ATcpUnitThatFailsOneBlockStillHasItsLaterBlocksRead) {
    TcpMeter meter;
    ASSERT_NO_FATAL_FAILURE(meter.Start(0x20000C));
    Host& host = meter.host;
    qxsim::ModbusSlave& slave = meter.slave;
    qxsim::TcpSim& dev = meter.dev;
    ISMBase* h = meter.h;
    ISerBase* ch = meter.ch;
    qxhost::PointItem item(22, TcpMeter::kType);
    item.Name("meter").Addr(5).Port(12).Ser(ch);
    ASSERT_EQ(h->ChkDb(item), 1);
    h->DoItem(item, 0);
    ASSERT_EQ(h->DataGet(ch, 5, 0), 1);

    struct Case {
        const char* name;
        qxsim::Fault fault;
        size_t shortLength;  // 0: half the reply
    } cases[] = {
        {"one block short", qxsim::Fault::Short, 0},
        {"an 8-byte reply", qxsim::Fault::Short, 8},
        {"silence", qxsim::Fault::Silence, 0},
    };
    int volts = 2304;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slave.SetHolding(0x100, (uint16_t)volts);
        slave.SetHolding(0x101, 1020);
        slave.SetCoil(0, false);
        dev.SetShortLength(c.shortLength);
        dev.InjectFault(c.fault, 1);  // the poll's first request: the coils
        dev.ClearLog();
        h->DoItem(item, 0);
        EXPECT_EQ(h->DataGet(ch, 5, 0), 1);
        EXPECT_EQ(dev.RequestCount(), 2u);
        EXPECT_EQ(h->DataVal(1), volts);
        EXPECT_EQ(h->DataVal(2), 1020);
        EXPECT_EQ(h->DataVal(3), 1);  // the coil block failed: its last reading
        int bits = 0;
        EXPECT_EQ(h->DataUpd(0, &bits, nullptr, -1, &host.hist), 1);
        EXPECT_EQ(host.db.Int("select State from tbModbus where SID=22"), 0);
        EXPECT_EQ(host.db.Str("select group_concat(Fld||'='||Val) from (select * from tbModbusDat "
                              "where SID=22 and DID=0 and Fld in ('V00001','V40257','V40258') "
                              "order by Fld)"),
                  "V00001=1,V40257=" + std::to_string(volts) + ",V40258=1020");
        volts++;
    }
    ch->Close();
}

// A serial sensor behind a serial-to-Ethernet converter: RTU frames on a TCP link, chosen per
// call by the flag.
TEST(ModbusE2e, RtuFramesOnANetworkChannel) {
    Host host;
    host.root.WriteDef(kType, kSensor);
    host.Load();
    qxsim::ModbusSlave slave(1);
    qxsim::TcpSim dev;
    qxsim::ServeModbusRtu(dev, slave);
    ASSERT_TRUE(dev.Start());
    slave.SetInput(0, 215);
    slave.SetInput(1, 600);

    ISMBase* h = host.Handler(kType);
    ASSERT_NE(h, nullptr);
    std::string def = dev.Definition();
    ISerBase* ch = host.Channel(def, 0x20000A);
    ASSERT_NE(ch, nullptr);
    qxhost::PointItem item(31, kType);
    item.Addr(1).Ser(ch);
    ASSERT_EQ(h->ChkDb(item), 1);
    h->DoItem(item, 0);
    ASSERT_EQ(h->DataGet(ch, 1, 0x10000), 1);
    ASSERT_EQ(dev.RequestCount(), 1u);
    EXPECT_EQ(qxsim::ToHex(dev.LastRequest()), "01 04 00 00 00 02 71 CB");
    EXPECT_EQ(h->DataVal(1), 215);
    EXPECT_EQ(h->DataVal(2), 600);
    int bits = 0;
    EXPECT_EQ(h->DataUpd(0, &bits, nullptr, -1, nullptr), 1);
    EXPECT_EQ(host.db.Str("select Brief from tbSMBrief where SID=31"), "T=21.5 H=60.0");
    ch->Close();
}

// ---------------------------------------------------------------- a block that fails

// A room sensor with a water-leak contact: temperature and humidity in input registers 30001
// and 30002 (tenths), the contact in holding register 40017 (0 dry, 1 water). One poll reads
// the contact's block first, then the input registers.
const char kLeakSensor[] =
    "[comm]\n"
    "note=TH-LEAK\n"
    "delay=0\n"
    "brief=T=%1% H=%2% Leak=%3%\n"
    "[flds]\n"
    "cnt=3\n"
    "1=30001\n"
    "2=30002\n"
    "3=40017\n"
    "[flds.def]\n"
    "1='Temp',1,'T',0,10,10,50,'',350,''\n"
    "2='Hum',1,'H',0,10,10,200,'',800,''\n"
    "3='Leak',1,'L',0,1,1,0,'0:dry,1:water',0,''\n"
    "[regs3]\n"
    "16=1\n"
    "[regs4]\n"
    "0=2\n";

// What a sensor holds at one poll, and whether its unit fails the contact's block then.
struct Room {
    int temp, hum, leak;
    bool fails;
};

// Two sensors on one link, units 1 and 2, as a site wires them.
class Bus {
public:
    virtual ~Bus() {}
    virtual std::string Definition() const = 0;
    virtual int ChannelCode() const = 0;
    virtual void Set(int unit, const Room& room) = 0;
};

// One step: a point polled as the host polls it, and what the host then has.
struct Step {
    const char* what;
    int unit;          // 1: point A (SID 41), 2: point B (SID 42)
    Room room;
    int state;         // the state stored: 0 normal, 1 alarm
    const char* outside;  // the fields the host's limit check finds outside, NAME(FIELD)
    const char* rows;     // the point's current detail rows
};

// Point A dry, point B flooded; each unit fails the contact's block now and then. The field
// of a block that failed keeps that point's own last reading (A's dry contact never becomes
// B's water, B's water is not cleared by a reply that did not come), and a point whose block
// has never answered passes the field over: the host's check sees its -1, the stored state
// does not.
const Step kSteps[] = {
    {"A, the contact never read", 1, {235, 451, 0, true}, 0, "Leak(3)", "V30001=235,V30002=451"},
    {"B, flooded", 2, {312, 280, 1, false}, 1, "Leak(3)", "V30001=312,V30002=280,V40017=1"},
    {"A, all read", 1, {238, 449, 0, false}, 0, "", "V30001=238,V30002=449,V40017=0"},
    {"B, contact lost", 2, {315, 281, 0, true}, 1, "Leak(3)", "V30001=315,V30002=281,V40017=1"},
    {"A, contact lost", 1, {241, 447, 1, true}, 0, "", "V30001=241,V30002=447,V40017=0"},
    {"A, all read again", 1, {243, 446, 1, false}, 1, "Leak(3)", "V30001=243,V30002=446,V40017=1"},
};

void RunSteps(Bus& bus) {
    Host host;
    host.root.WriteDef(kType, kLeakSensor);
    ASSERT_NO_FATAL_FAILURE(host.Load());
    ISMBase* h = host.Handler(kType);
    ASSERT_NE(h, nullptr);
    ISerBase* ch = host.Channel(bus.Definition(), bus.ChannelCode());
    ASSERT_NE(ch, nullptr);
    const std::vector<qxhost::LimitRow> limits = qxhost::LoadLimits(host.db, kType);
    qxhost::PointItem a(41, kType), b(42, kType);
    a.Name("room-A").Addr(1).Ser(ch);
    b.Name("room-B").Addr(2).Ser(ch);
    ASSERT_NO_FATAL_FAILURE(host.AddPoint(h, a));
    ASSERT_NO_FATAL_FAILURE(host.AddPoint(h, b));

    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.what);
        qxhost::PointItem& p = s.unit == 1 ? a : b;
        const int sid = s.unit == 1 ? 41 : 42;
        bus.Set(s.unit, s.room);
        h->DoItem(p, 0);
        ASSERT_EQ(h->DataGet(ch, s.unit, 0), 1);
        std::vector<int32_t> bits;
        std::vector<qxhost::LimitRow> out;
        const int alarms = qxhost::CheckLimits(limits, h->DataSize(), [h](int f) { return h->DataVal(f); },
                                               bits, &out);
        std::string outside;
        for (const qxhost::LimitRow& r : out)
            outside += (outside.empty() ? "" : ",") + r.name + "(" + std::to_string(r.fld) + ")";
        EXPECT_EQ(outside, s.outside);
        EXPECT_EQ(h->DataUpd(alarms ? 1 : 0, bits.data(), nullptr, -1, &host.hist), 1);
        const std::string where = " where SID=" + std::to_string(sid);
        EXPECT_EQ(host.db.Int("select State from tbSubSysDetail" + where), s.state);
        EXPECT_EQ(host.db.Str("select group_concat(Fld||'='||Val) from (select * from tbModbusDat" + where +
                              " and DID=0 order by Fld)"),
                  s.rows);
    }
    ch->Close();
}

// The sensors on an RTU line (a pseudo-terminal), each unit failing its contact's block as
// the case says.
class RtuBus : public Bus {
public:
    RtuBus(qxsim::ModbusFault fault, int param) : m_fault(fault), m_param(param) {
        m_pty.SetFramer(qxsim::ModbusRtuFramer());
        m_pty.SetResponder([this](const qxsim::Bytes& q, qxsim::Fault, qxsim::Reply& reply) {
            qxsim::ModbusSlave* unit = q.empty() ? nullptr : q[0] == 1 ? &m_a : q[0] == 2 ? &m_b : nullptr;
            if (!unit) return false;
            qxsim::ModbusReply r = unit->HandleRtu(q.data(), q.size());
            reply.data = r.bytes;
            reply.delayMs = r.delayMs;
            return !r.bytes.empty();
        });
    }
    bool Start() { return m_pty.Start(); }
    std::string Definition() const override { return m_pty.Definition(); }
    int ChannelCode() const override { return qxtest::E2eRig::kSerial; }
    void Set(int unit, const Room& room) override {
        qxsim::ModbusSlave& s = unit == 1 ? m_a : m_b;
        s.SetInput(0, (uint16_t)room.temp);
        s.SetInput(1, (uint16_t)room.hum);
        s.SetHolding(16, (uint16_t)room.leak);
        // The contact's block is the poll's first request.
        if (room.fails) s.FaultOnce(m_fault, m_param);
    }

private:
    qxsim::ModbusFault m_fault;
    int m_param;
    qxsim::ModbusSlave m_a{1}, m_b{2};
    qxsim::PtySim m_pty;
};

TEST(ModbusE2e, AFailedBlockKeepsThePointsOwnReadingsOnAnRtuLine) {
    struct Case {
        const char* name;
        qxsim::ModbusFault fault;
        int param;
    } cases[] = {
        {"exception 02, a block the unit lacks", qxsim::ModbusFault::Exception, 2},
        {"silence", qxsim::ModbusFault::Silence, -1},
        {"bad CRC", qxsim::ModbusFault::BadCrc, -1},
        {"short", qxsim::ModbusFault::Short, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtuBus bus(c.fault, c.param);
        if (!bus.Start()) GTEST_SKIP() << "no pseudo-terminal available";
        RunSteps(bus);
    }
}

// pymodbus's server as the units, over Modbus TCP: each unit's registers are read from files
// the test writes, and a register without a line is one the unit lacks (exception 02).
const char kPymodbusUnits[] = R"(
import asyncio, os, sys
from pymodbus.server import StartAsyncTcpServer
from pymodbus.datastore import ModbusSlaveContext, ModbusServerContext
from pymodbus.datastore.store import BaseModbusDataBlock

class Registers(BaseModbusDataBlock):
    def __init__(self, path):
        self.path, self.address, self.default_value, self.values = path, 0, 0, {}
    def regs(self):
        try:
            with open(self.path) as f:
                return {int(a): int(v) for a, v in (w.split("=") for w in f.read().split())}
        except OSError:
            return {}
    def validate(self, address, count=1):
        r = self.regs()
        return count > 0 and all(a in r for a in range(address, address + count))
    def getValues(self, address, count=1):
        r = self.regs()
        return [r[a] for a in range(address, address + count)]
    def setValues(self, address, values):
        pass

folder, port = sys.argv[1], int(sys.argv[2])
units = {}
for u in sys.argv[3:]:
    path = os.path.join(folder, "unit" + u)
    units[int(u)] = ModbusSlaveContext(zero_mode=True, hr=Registers(path + ".hr"),
                                       ir=Registers(path + ".ir"), di=Registers(path + ".di"),
                                       co=Registers(path + ".co"))
asyncio.run(StartAsyncTcpServer(context=ModbusServerContext(slaves=units, single=False),
                                address=("127.0.0.1", port)))
)";

class PymodbusBus : public Bus {
public:
    ~PymodbusBus() override {
        qxsim::EndProcess(m_pid);
        if (!m_dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
    }
    // Empty when the server serves units 1 and 2, else why not.
    std::string Start() {
        if (access("/usr/bin/python3", X_OK) != 0) return "no /usr/bin/python3";
        char tmpl[] = "/tmp/qx-pymodbus-XXXXXX";
        if (!mkdtemp(tmpl)) return "mkdtemp failed";
        m_dir = tmpl;
        std::ofstream(m_dir + "/units.py") << kPymodbusUnits;
        m_port = FreeTcpPort();
        if (!m_port) return "no free TCP port";
        const std::vector<std::string> args = {"/usr/bin/python3", m_dir + "/units.py", m_dir,
                                               std::to_string(m_port), "1", "2"};
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const std::string log = m_dir + "/units.log";
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (m_pid < 0) return "fork failed";
        for (int i = 0; i < 300; i++) {  // up to 15 s for python to come up
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                std::ifstream f(log);
                std::stringstream text;
                text << f.rdbuf();
                return "the pymodbus server ended: " + text.str();
            }
            if (Listens()) return "";
            usleep(50000);
        }
        return "the pymodbus server does not listen";
    }
    std::string Definition() const override { return "127.0.0.1:" + std::to_string(m_port); }
    int ChannelCode() const override { return 0x20000B; }
    void Set(int unit, const Room& room) override {
        const std::string path = m_dir + "/unit" + std::to_string(unit);
        Write(path + ".ir", "0=" + std::to_string(room.temp) + " 1=" + std::to_string(room.hum));
        Write(path + ".hr", room.fails ? "" : "16=" + std::to_string(room.leak));
    }

private:
    // Whole or not at all: the server may read the file at any time.
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path + ".new") << text << "\n";
        rename((path + ".new").c_str(), path.c_str());
    }
    static uint16_t FreeTcpPort() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        uint16_t port = 0;
        if (fd >= 0 && bind(fd, (sockaddr*)&a, sizeof a) == 0 && getsockname(fd, (sockaddr*)&a, &len) == 0)
            port = ntohs(a.sin_port);
        if (fd >= 0) close(fd);
        return port;
    }
    bool Listens() const {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(m_port);
        bool ok = fd >= 0 && connect(fd, (sockaddr*)&a, sizeof a) == 0;
        if (fd >= 0) close(fd);
        return ok;
    }

    pid_t m_pid = -1;
    uint16_t m_port = 0;
    std::string m_dir;
};

TEST(ModbusE2e, ABlockTheUnitLacksKeepsThePointsOwnReadingWithPymodbusUnits) {
    PymodbusBus bus;
    const std::string why = bus.Start();
    if (why.find("No module named") != std::string::npos || why == "no /usr/bin/python3")
        GTEST_SKIP() << "python3-pymodbus is not installed: " << why;
    ASSERT_EQ(why, "");
    RunSteps(bus);
}

// A late reply is never read as the next block's. The unit answers the first of two blocks of
// the same function and count after the request's wait: without the line settled first, that
// reply would pass every check of the second block (address, function, byte count, CRC) and
// put 230.7 V and 49.98 Hz into its temperature and humidity.
TEST(ModbusE2e, ALateReplyIsNotTakenForTheNextBlocks) {
    Host host;
    host.root.WriteDef(kType,
                       "[comm]\ndelay=0\n[flds]\ncnt=4\n1=40001\n2=40002\n3=40011\n4=40012\n"
                       "[regs3]\n0=2\n10=2\n");
    ASSERT_NO_FATAL_FAILURE(host.Load());
    RtuDevice dev;
    if (!dev.Start()) GTEST_SKIP() << "no pseudo-terminal available";
    dev.slave.SetHolding(0, 2307);
    dev.slave.SetHolding(1, 4998);
    dev.slave.SetHolding(10, 235);
    dev.slave.SetHolding(11, 451);
    ISMBase* h = host.Handler(kType);
    ASSERT_NE(h, nullptr);
    ISerBase* ch = host.Channel(dev.pty.Definition());
    ASSERT_NE(ch, nullptr);
    qxhost::PointItem item(12, kType);
    item.Addr(1).Ser(ch);
    ASSERT_NO_FATAL_FAILURE(host.AddPoint(h, item));

    // The serial channel gives a silent reply 0.4 s (two reads of 0.2 s); this one comes after
    // 0.6 s, within the next block's window.
    dev.slave.FaultOnce(qxsim::ModbusFault::Late, 600);
    h->DoItem(item, 0);
    ASSERT_EQ(h->DataGet(ch, 1, 0), 1);
    EXPECT_EQ(h->DataVal(1), -1);
    EXPECT_EQ(h->DataVal(2), -1);
    EXPECT_EQ(h->DataVal(3), 235);
    EXPECT_EQ(h->DataVal(4), 451);
    ASSERT_EQ(dev.pty.RequestCount(), 2u);

    // On time again: every block.
    h->DoItem(item, 0);
    ASSERT_EQ(h->DataGet(ch, 1, 0), 1);
    EXPECT_EQ(h->DataVal(1), 2307);
    EXPECT_EQ(h->DataVal(2), 4998);
    EXPECT_EQ(h->DataVal(3), 235);
    EXPECT_EQ(h->DataVal(4), 451);
    ch->Close();
}

}  // namespace
