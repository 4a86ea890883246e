#pragma once
// Device simulators for tests and for the simulator program.
//
// A simulated device is a `Device` (what it answers, and how it misbehaves) on a transport
// that runs it in a thread of its own: `PtySim` behind a pseudo-terminal, which the serial
// channel opens as `pts/N:9600,N,8,1` (PtySim.h), or `TcpSim` and `UdpSim` on loopback
// sockets (NetSim.h). The device part knows nothing of its transport, so a protocol
// simulator is written once, as a callback or a table, and served on any of them.
//
//   qxsim::PtySim ups;                                  // a Q1-style UPS
//   ups.SetFramer(qxsim::FrameByTerminator('\r'));
//   ups.SetTable(qxsim::Table().Add("Q1\r", "(215.0 215.0 220.0 012 50.0 2.27 25.0 00001000\r"));
//   ups.Start();
//   channel->Open(ups.Definition().c_str());
//
// Requests. Incoming bytes are cut into requests by a framer (a terminator, a fixed
// length, or any function that says how long the first complete request is). Without a
// framer a request is whatever arrived before the line stayed quiet for the idle gap, as a
// Modbus RTU slave sees a frame. Bytes that a framer cannot complete are dropped after a
// quiet second.
//
// Answers. The responder is called once per request with the fault planned for its answer
// and fills a `Reply`: the bytes, and optionally a delay. Returning false leaves the
// request unanswered. `Table` is a ready responder of fixed request/answer rows.
//
// Faults. `InjectFault(kind, count)` plans a fault for the next `count` answers (count < 0:
// every answer until `ClearFaults`; `SetFaultOnRequest` narrows it to the replies to one
// request of a poll, a count then counting that request's replies). The device applies Silence (no answer), Short (the
// first half, or `SetShortLength` bytes), Garbage (as many bytes of noise), Split (the
// answer in two writes `SetSplitGap` apart, cut in turn inside the data by the check layout,
// or at the half without one, and right before its last byte, each request's answers taking
// the two cuts in turn: a gap a transport's reader must wait across, longer than the serial
// channel's wait between bytes where the split must reach a handler's gathering), CutLate
// (the answer cut inside the data as Split cuts it, its rest `SetCutLate` after the request
// came: a unit whose reply breaks off and goes on after the request's wait; until its rest is
// sent it hears no request, as a unit on a half-duplex line whose transmitter is on), EndSplit
// (the answer cut right after each byte inside it that its form could end at, `SetEndBytes`: a
// CR among binary data; each piece `SetSplitGap` after the one before, an answer without such
// a byte whole) and, unless the responder did it itself, BadCheck and Noise, and OtherUnit,
// BadLength, OtherFunction and BadLengthCheck by the forms its protocol lays (SetFormFaults).
// Zero is a dead unit on an RS-485 line whose driver still turns round after each request:
// every request, whatever it is, is answered by the single byte 0x00, and the model never sees
// it (nor does a refusal or the responder). Exception has no generic
// form: a protocol responder that knows one (a Modbus exception reply) applies it and sets
// `Reply::faultDone`, as it may for BadCheck and Noise.
//
// Checks. A device whose replies carry a check (a CRC, a sum, an LRC, check characters) says
// where it lies with `SetCheck(CheckLayout)`; its protocol's serve helper does it
// (ServeModbusRtu, ServeModbusAscii, ServeYdt, TemplateDev::Serve...), or its setup. BadCheck then
// changes the check itself (a hex digit to another hex digit in text, a byte inverted in
// binary), keeping the framing and the end bytes: its second half in the first reply it
// spoils, its first half in the next, and so on in turn (CheckPart), so that a handler that
// compares a part of the check only (the low byte of a CRC) meets a reply whose part it
// compares is sound; Noise changes every byte of the data (a
// digit to another digit, a hex digit to its complement, a byte to its complement: every bit
// of every field the data carries changes) and keeps the check as computed, so a handler that
// does not compare the check takes a wrong value whatever field it reads. Where the changes
// would cancel in a sum or an XOR (an even count of complemented bytes leaves their XOR), one
// byte changes otherwise, so that no common check holds by chance. Without a layout BadCheck
// inverts the last byte and Noise has no form.
//
// Refusal and lateness, the faults of a site's units that are no failure of the device:
// `Refuse(match)` leaves every request that `match` picks unanswered (a unit silent to a
// command it lacks, for text and byte protocols without a refusal of their own; a protocol
// that has one lays it in its own simulator: ModbusSlave::Refuse, YdtDevice::Refuse), and
// `SetLateness(ms)` sends every answer ms later than it would come (a unit on a long line, a
// slow converter). Transports time each answer from its request's arrival and keep answers
// in order, so a late answer does not hold back the reading of the next request.
//
// Log. The latest requests are kept (a few thousand, so that a simulator left running stays
// bounded) and every one is counted; `WaitRequests` and `WaitAnswers` let a test wait for the
// device instead of sleeping. Everything here may be called from any thread.
#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "RecentLog.h"

namespace qxsim {

using Bytes = std::vector<uint8_t>;

// "01 03 0a ff" (blanks optional) to bytes; a text with an odd digit or a non-hex
// character gives what was read up to it.
Bytes Hex(const char* text);
// The characters of a text, without a terminator.
Bytes Text(const std::string& text);
// Bytes to "01 03 0A FF", for test messages.
std::string ToHex(const Bytes& bytes);

enum class Fault { None, Silence, Short, Garbage, Split, BadCheck, Exception, Noise, OtherUnit, BadLength,
                   EndSplit, Zero, OtherFunction, BadLengthCheck, CutLate };

// The faults of a reply's form that only the protocol can lay, each whole and with its check
// recomputed so that it checks: `otherUnit` turns the reply into the one another unit on the
// bus would send (its address where the reply carries the unit's), `badLength` into a whole
// frame whose length or end lies where the request's form does not allow (a byte count that
// is not the one the request asks, a LENGTH that does not cover what the request reads, the
// end of another request's reply), `otherFunction` into the reply of another function (a
// function code the request did not send, not an exception), and `badLengthCheck` into a frame
// whose length field's own check is wrong while the frame's check, laid again over the frame as
// sent, is right (a YD/T-style LENGTH with a wrong LCHKSUM nibble). Each returns false where
// the reply has no such form (an
// acknowledgement without address or length): it then goes as it is. A protocol's serve
// helper lays those its Part gives (ServeModbusRtu, ServeModbusAscii, ServeYdt,
// TemplateDev::Serve) or the kind's setup; a device without one is served neither fault.
// Where a protocol has no such form, its helper may say why instead (a text without blanks):
// its replies read whatever address they carry, its replies' length left open.
using FormFault = std::function<bool(const Bytes& request, Bytes& reply)>;
struct FormFaults {
    FormFault otherUnit;
    FormFault badLength;
    FormFault otherFunction;
    FormFault badLengthCheck;
    const char* addressOpen = nullptr;
    const char* lengthOpen = nullptr;
};

// Where the check of a device's replies lies: the data between `head` bytes (start, address,
// header, length) and `tail` bytes (the check and the end bytes after it); the check is
// `checkLen` bytes, `after` bytes (the end bytes) before the reply's end. `text`: the reply
// is text (digits, hex digits), its check characters too; `hex`: its data is hex pairs from
// `head` on (each pair a byte, as a YD/T INFO or a Modbus ASCII frame carries them).
struct CheckLayout {
    const char* name = nullptr;  // "crc16", "sum", "lrc", "xor", "chars"...; nullptr: no check
    size_t head = 0;
    size_t tail = 0;
    size_t checkLen = 0;
    size_t after = 0;
    bool text = false;
    bool hex = false;
};

// The check of a protocol's replies: `head` bytes before the data, a check of `len` bytes,
// then `after` end bytes (text: the data and the check are characters).
CheckLayout CheckOf(const char* name, size_t head, size_t len, size_t after, bool text = false);

// The layouts of the common protocols.
CheckLayout ModbusRtuCheck();    // addr fn count | data | CRC16 (lo hi)
CheckLayout ModbusAsciiCheck();  // ':' addr fn count | data | LRC CR LF, all in hex digits
CheckLayout YdtCheck();          // '~' VER ADR CID1 RTN LENGTH | INFO | CHKSUM CR

// The part of a check of `len` bytes that the `turn`-th bad check (0 on) changes, as offsets
// [*from, *to) into the check: its second half on even turns, its first half on odd ones; the
// whole of a check of one byte.
void CheckPart(size_t len, size_t turn, size_t* from, size_t* to);
// The fault's change to a reply by the layout: BadCheck changes the check (the part CheckPart
// gives for `turn`), Noise every byte of the data (or the one at `at`, counted into the data,
// where it is not -1). False where the reply is too short for it (no data byte, no check).
bool SpoilCheck(Bytes& reply, const CheckLayout& layout, size_t turn = 0);
bool SpoilData(Bytes& reply, const CheckLayout& layout, long at = -1);

struct Reply {
    Bytes data;              // the answer; empty: none
    int delayMs = -1;        // wait before answering; -1: the device's delay
    bool faultDone = false;  // the responder applied the planned fault itself
};

using Responder = std::function<bool(const Bytes& request, Fault fault, Reply& reply)>;
using Framer = std::function<size_t(const uint8_t* data, size_t size)>;
// Picks requests (a refusal's).
using RequestMatch = std::function<bool(const Bytes& request)>;

// The requests that begin with these bytes or characters.
RequestMatch StartsWith(const Bytes& prefix);
RequestMatch StartsWith(const std::string& prefix);

// A request ends with this byte (a CR for Q1-style and AT protocols).
Framer FrameByTerminator(uint8_t last);
// Every request has this length.
Framer FrameByLength(size_t size);

// Fixed request → answer rows, matched exactly.
class Table {
public:
    Table& Add(const Bytes& request, const Bytes& answer, int delayMs = -1);
    Table& Add(const std::string& request, const std::string& answer, int delayMs = -1);
    // The answer to every request no row matches; without it they go unanswered.
    Table& Otherwise(const Bytes& answer);
    size_t Size() const { return m_rows.size(); }
    Responder AsResponder() const;

private:
    struct Row {
        Bytes request;
        Bytes answer;
        int delayMs;
    };
    std::vector<Row> m_rows;
    bool m_hasOtherwise = false;
    Bytes m_otherwise;
};

// One piece of an answer as a transport sends it: wait, then write.
struct Chunk {
    int delayMs;
    Bytes data;
};

class Device {
public:
    Device();
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    void SetResponder(Responder responder);
    void SetTable(const Table& table) { SetResponder(table.AsResponder()); }
    void SetFramer(Framer framer);   // null: requests end when the line goes quiet
    void SetIdleGap(int ms);         // quiet time that ends a request without framer (20)
    void SetDelay(int ms);           // default wait before each answer (0)
    void SetSplitGap(int ms);        // time between the two writes of a split answer (50)
    // When the rest of a CutLate answer comes, counted from its request's arrival (its first
    // piece comes at the answer's time); the rest never comes before a split gap after it.
    void SetCutLate(int ms);
    // The check of the device's replies (a layout without name: none).
    void SetCheck(const CheckLayout& layout);
    CheckLayout Check() const;
    // The faults of a reply's form the protocol lays (FormFaults above); a member left empty
    // keeps the one set before, and a fault laid drops the reason it was open.
    void SetFormFaults(const FormFaults& forms);
    FormFaults Forms() const;
    void SetShortLength(size_t n);   // length of a short answer; 0: half of it (0)
    // The bytes its replies' forms could end at, where they may also stand inside a reply (a CR
    // that ends a reply of binary records): EndSplit cuts after each one inside a reply. None:
    // EndSplit leaves every answer whole.
    void SetEndBytes(const Bytes& ends);
    Bytes EndBytes() const;
    void SetLateness(int ms);        // every answer this much later (0)
    void Refuse(RequestMatch match); // the requests it picks go unanswered; null: none

    void InjectFault(Fault fault, int count = 1);
    // A fault (standing, or the next count replies to that request) on the replies to one
    // request of the poll only, the others
    // sound: the k-th distinct request the device answered, counted from 1 in the order each
    // was first answered (0: every request; a request the unit is silent to has no place). A request is told by its bytes, as a unit tells a command, so
    // the fault stays on that request wherever it stands in a poll: a request sent again (a
    // retry) meets it again, and a poll that ends early (a handler that stops at the failed
    // request), a settle that sends nothing or a first poll's once-only query move it to no
    // other. Its first poll's requests fix the numbering.
    void SetFaultOnRequest(size_t k);
    void ClearFaults();
    // The distinct requests answered (told by their bytes; at most kMaxDistinct are told apart),
    // and the answers a planned fault was laid on (written or left out, as the fault says; of
    // EndSplit, the answers it cut).
    size_t DistinctRequests() const;
    size_t FaultedCount() const;
    // The answers a planned Noise found no data byte in (an acknowledgement, a frame without
    // data): sent as they were.
    size_t SparedCount() const;
    static constexpr size_t kMaxDistinct = 256;

    size_t RequestCount() const;         // every request since the start or ClearLog
    std::vector<Bytes> Requests() const;  // the latest of them, oldest first
    Bytes LastRequest() const;
    size_t AnswerCount() const;  // answers completely written
    void ClearLog();
    bool WaitRequests(size_t count, int timeoutMs) const;
    bool WaitAnswers(size_t count, int timeoutMs) const;

    // ---- for transports
    int IdleGap() const;
    bool HasFramer() const;
    // Cuts complete requests off the front of `pending` (framer set) and answers each.
    void Feed(Bytes& pending, std::vector<std::vector<Chunk>>& answers);
    // The line went quiet: without framer the pending bytes are one request.
    void Quiet(Bytes& pending, std::vector<std::vector<Chunk>>& answers);
    // The answer to one request, as the pieces to write (empty: none).
    std::vector<Chunk> Answer(const Bytes& request);
    void NoteAnswered();

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Responder m_responder;
    Framer m_framer;
    int m_idleGapMs = 20;
    int m_delayMs = 0;
    int m_splitGapMs = 50;
    int m_cutLateMs = 0;
    int64_t m_busyUntilMs = 0;  // a CutLate answer's rest is due until then: no request is heard
    // Per place of a distinct request (SetFaultOnRequest), the cut its next split answer takes:
    // false inside the data, true right before its last byte.
    std::vector<bool> m_splitLast;
    CheckLayout m_check;
    FormFaults m_forms;
    size_t m_shortLength = 0;
    Bytes m_ends;
    int m_latenessMs = 0;
    RequestMatch m_refused;
    Fault m_fault = Fault::None;
    int m_faultCount = 0;
    size_t m_faultRequest = 0;        // SetFaultOnRequest's k; 0: every request
    std::vector<Bytes> m_distinct;    // the distinct requests answered, in the order of the first answer
    size_t m_faulted = 0;
    size_t m_spared = 0;
    size_t m_badChecks = 0;           // the bad checks laid (CheckPart's turn)
    RecentLog<Bytes, 4096> m_requests;
    size_t m_answers = 0;
    uint32_t m_noise = 0x2545F491u;
};

}  // namespace qxsim
