// Whole polls of the door controllers, card readers and the people counter through the loaded
// plug-ins, a serial channel on a pseudo-terminal and each device's simulator, beside a silent
// twin of the same type; rows read back from SQLite.
#include <stdlib.h>
#include <time.h>

#include "CardHost.h"
#include "NetSim.h"

namespace {

using Cards = iotest::CardHost;

// Only the record number, card and second are set; the other fields keep their defaults, which the
// expected rows show as door 1 and the same date and minute, so events that differ only in
// `second` fall in the same minute.
qxsim::CardEvent Event(uint32_t rec, uint32_t card, int second) {
    qxsim::CardEvent e;
    e.rec = rec;
    e.card = card;
    e.second = second;
    return e;
}

// A controller A served on a loopback TCP link of its own, and point p of handler h on it
// (address 1), its channel in *ch.
template <class Rig>
void OnLink(Rig& rig, qxsim::CardA& door, qxsim::TcpSim& link, ISMBase* h, qxhost::PointItem& p,
            ISerBase** ch) {
    // The simulator is attached to the link before it starts, so it can answer the first request
    // that comes over the connection.
    door.Serve(link);
    ASSERT_TRUE(link.Start());
    *ch = rig.Channel(link.Definition(), 0x200009);
    ASSERT_NE(nullptr, *ch);
    // Address 1 matches the simulator built by the caller. Passing the channel opened above ties
    // the point to its own line instead of the fixture's pseudo-terminal.
    p.Name("A").Port(9).Addr(1).Ser(*ch);
    ASSERT_NO_FATAL_FAILURE(rig.AddPoint(h, p));
}

TEST_F(Cards, ControllerA) {
    qxsim::CardA dev(1);
    // When `Start` returns false the test ends early without a failure. SID 51 is the answered
    // point at address 1, and its silent twin uses address 2.
    if (!Start(dev, 51, 0xD00, 1, 2)) return;
    // The card is 3 * 100000 + 0x3039 = 300000 + 12345 = 312345, the value expected in the row
    // below.
    dev.SetEvent(Event(10, 3 * 100000 + 0x3039, 10));
    ASSERT_EQ(1, Poll(0, 250));
    EXPECT_EQ("0|10|312345|2014-03-05 08:09:10",
              db.Str("select State||'|'||Rec||'|'||Card||'|'||LogDate from tbCardLog where SID=51"));
    EXPECT_EQ(Hex("正常"), Brief(51));
    EXPECT_EQ("51|312345", hist.Str("select SID||'|'||Card from tbCardLog"));
    // Polling the same record number again is answered but adds no second history row.
    ASSERT_EQ(1, Poll());
    EXPECT_EQ(1, hist.Int("select count(*) from tbCardLog"));

    // The twin at address 2 never gets an answer. Its row is still written, with State 2 and Card
    // 0.
    EXPECT_EQ(0, PollTwin());
    EXPECT_EQ("2|0", db.Str("select State||'|'||Card from tbCardLog where SID=52"));
    EXPECT_EQ(Hex("通讯中断"), Brief(52));

    // Each fault makes the poll fail. The row keeps the last card and changes only State to 2, so
    // a fault never clears the last event.
    for (qxsim::Fault f : {qxsim::Fault::Silence, qxsim::Fault::Short, qxsim::Fault::BadCheck,
                           qxsim::Fault::Garbage}) {
        pty.InjectFault(f);
        EXPECT_EQ(0, Poll());
        EXPECT_EQ("2|312345", db.Str("select State||'|'||Card from tbCardLog where SID=51"));
        EXPECT_EQ(Hex("通讯中断"), Brief(51));
    }
    dev.SetEvent(Event(11, 42, 20));
    // Polling with flag 1 sets State to 1 and changes the summary text. The new record 11 adds a
    // second history row.
    ASSERT_EQ(1, Poll(1));
    EXPECT_EQ("1|42", db.Str("select State||'|'||Card from tbCardLog where SID=51"));
    EXPECT_EQ(Hex("有开门"), Brief(51));
    EXPECT_EQ(2, hist.Int("select count(*) from tbCardLog"));

    dev.SetStatus(1);
    // The point is selected before `DoFunc`, as the rigs do before `DataGet`. With status 1 the
    // simulator refuses 0x109D while 0x1081 still succeeds.
    h->DoItem(*item, 0);
    EXPECT_EQ(0, h->DoFunc(ch, 1, 0x109D, nullptr, 0));
    EXPECT_EQ(1, h->DoFunc(ch, 1, 0x1081, nullptr, 0));
}

// The reader on a pseudo-terminal beside controller A on a loopback TCP link, both logging
// into one history: each event once, with its point's SID, and the controller's rows kept.
TEST_F(Cards, ReaderKBesideControllerA) {
    qxsim::CardK dev;
    if (!Start(dev, 61, 0xD01, 1, 1)) return;
    qxsim::CardA door(1);
    qxsim::TcpSim link;
    ISMBase* hA = rig.Handler(0xD00);
    ASSERT_NE(nullptr, hA);
    qxhost::PointItem a(51, 0xD00);
    ISerBase* chA = nullptr;
    ASSERT_NO_FATAL_FAILURE(OnLink(rig, door, link, hA, a, &chA));
    int bits[1] = {0};
    // The controller's older events, then one it reports.
    hist.Run("begin");
    // These are 1200 old rows for SID 51, each with its own LogDate, and the oldest comes first.
    // With the one new event that makes 1201, under the 1500 rows at which the log is trimmed, so
    // nothing is removed.
    for (int i = 0; i < 1200; i++)
        hist.Run("insert into tbCardLog(SID,DateUpd,State,Card,LogDate) values(51,datetime('now','localtime','-" +
                 std::to_string(1300 - i) + " minutes'),0,7,'2013-01-01 00:00:" + std::to_string(i) + "')");
    hist.Run("commit");
    door.SetEvent(Event(10, 4242, 30));
    ASSERT_EQ(1, rig.Poll(hA, a, chA, bits));
    ASSERT_EQ(1201, hist.Int("select count(*) from tbCardLog where SID=51"));

    // The card 0x01020304 is 16909060 in decimal, as read back below.
    qxsim::CardEvent e = Event(0, 0x01020304, 10);
    e.door = 2;
    dev.SetEvent(e);
    // Fifty polls of the same event must still leave a single history row for SID 61.
    for (int i = 0; i < 50; i++) ASSERT_EQ(1, Poll()) << i;
    EXPECT_EQ(14, h->DataSize());
    EXPECT_EQ("61|0|16909060|2|2014-03-05 08:09:10",
              hist.Str("select SID||'|'||State||'|'||Card||'|'||Door||'|'||LogDate from tbCardLog where SID=61"));
    EXPECT_EQ(1201, hist.Int("select count(*) from tbCardLog where SID=51"));
    // Each row the handlers wrote carries its point's SID.
    EXPECT_EQ(0, hist.Int("select count(*) from tbCardLog where SID is null"));
    EXPECT_EQ(0, db.Int("select State from tbSubSysDetail where SID=61"));

    // Polls without an accepted event log nothing; the state says so.
    for (void (*spoil)(qxsim::CardK&) : {+[](qxsim::CardK& d) { d.SetLowerCase(true); },
                                          +[](qxsim::CardK& d) { d.SetBadChecksum(true); },
                                          +[](qxsim::CardK& d) { d.SetAccept(1); }}) {
        qxsim::CardK& d = dev;
        // All three faults are reset after each pass, so every pass tests exactly one spoiled
        // reply.
        spoil(d);
        d.SetEvent(Event(0, 99, 40));
        EXPECT_EQ(0, Poll());
        EXPECT_EQ(2, db.Int("select State from tbSubSysDetail where SID=61"));
        d.SetLowerCase(false);
        d.SetBadChecksum(false);
        d.SetAccept(0);
    }
    pty.InjectFault(qxsim::Fault::Silence);
    EXPECT_EQ(0, Poll());
    // Neither the spoiled replies nor the silence added a row, so only the first event is logged.
    EXPECT_EQ(1, hist.Int("select count(*) from tbCardLog where SID=61"));

    // A new event: one more row.
    dev.SetEvent(Event(0, 77, 11));
    ASSERT_EQ(1, Poll());
    ASSERT_EQ(1, Poll());
    EXPECT_EQ("77|2014-03-05 08:09:11",
              hist.Str("select Card||'|'||LogDate from tbCardLog where SID=61 order by DID desc"));
    EXPECT_EQ(2, hist.Int("select count(*) from tbCardLog where SID=61"));
    EXPECT_EQ(1201, hist.Int("select count(*) from tbCardLog where SID=51"));
}

// Two controllers A on one host, each on a line of its own, whose last events fall in one
// second: both are in the history, each once with its point's SID, however often polled.
TEST_F(Cards, TwoControllersAOfOneSecond) {
    qxsim::CardA dev(1);
    if (!Start(dev, 21, 0xD00, 1, 2)) return;
    qxsim::CardA other(1);
    qxsim::TcpSim link;
    qxhost::PointItem b(23, 0xD00);
    ISerBase* ch2 = nullptr;
    ASSERT_NO_FATAL_FAILURE(OnLink(rig, other, link, h, b, &ch2));
    dev.SetEvent(Event(10, 4242, 10));
    qxsim::CardEvent e = Event(7, 4343, 10);
    e.door = 2;
    other.SetEvent(e);
    int bits[1] = {0};
    // Each line is polled twice. Both events share one second, but each must appear once under its
    // own SID.
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(1, Poll()) << i;
        ASSERT_EQ(1, rig.Poll(h, b, ch2, bits)) << i;
    }
    EXPECT_EQ("21|4242|1|2014-03-05 08:09:10,23|4343|2|2014-03-05 08:09:10",
              hist.Str("select group_concat(SID||'|'||Card||'|'||Door||'|'||LogDate,',') from "
                       "(select * from tbCardLog order by DID)"));
    // The current-state table holds one row per point, and each shows only its own card.
    EXPECT_EQ("21|4242,23|4343",
              db.Str("select group_concat(SID||'|'||Card,',') from (select * from tbCardLog where "
                     "SID in (21,23) order by SID)"));
}

TEST_F(Cards, ControllerT) {
    // The time zone is set to UTC+8 and `tzset` is called so the change takes effect. The Unix
    // stamp the simulator reports then turns into the LogDate expected below.
    setenv("TZ", "CST-8", 1);
    tzset();
    qxsim::CardT dev(1);
    if (!Start(dev, 71, 0xD02, 1, 2)) return;
    // The card 0x00BC614E is 12345678 in decimal. Door 17 is the door byte 1 shifted left by 4,
    // combined with door flag 1.
    dev.SetEvent(Event(0, 0x00BC614E, 10), 1393978150u);
    ASSERT_EQ(1, Poll());
    EXPECT_EQ("0|0|12345678|17|2014-03-05 08:09:10",
              db.Str("select State||'|'||Rec||'|'||Card||'|'||Door||'|'||LogDate from tbCardLog where SID=71"));
    EXPECT_EQ(1, hist.Int("select count(*) from tbCardLog where SID=71"));
    // The time stamp is unchanged, so the new card is not taken as a new event and the row keeps
    // 12345678.
    dev.SetEvent(Event(0, 99, 10), 1393978150u);  // the same time stamp
    ASSERT_EQ(1, Poll());
    EXPECT_EQ(12345678, db.Int("select Card from tbCardLog where SID=71"));
    dev.SetNoEvent();
    // A poll that finds no event still counts as answered.
    ASSERT_EQ(1, Poll());

    EXPECT_EQ(0, PollTwin());
    EXPECT_EQ("2|0", db.Str("select State||'|'||Card from tbCardLog where SID=72"));
    EXPECT_EQ(Hex("通讯中断"), Brief(72));

    for (qxsim::Fault f : {qxsim::Fault::Silence, qxsim::Fault::Short, qxsim::Fault::BadCheck}) {
        pty.InjectFault(f);
        EXPECT_EQ(0, Poll());
        EXPECT_EQ("2|12345678", db.Str("select State||'|'||Card from tbCardLog where SID=71"));
    }
    h->DoItem(*item, 0);
    const uint8_t arg[2] = {0, 0};
    // This command sends two data bytes; the next call sends the same command with none.
    EXPECT_EQ(1, h->DoFunc(ch, 1, 0x05, (void*)arg, 2));
    // A command without data (6 bytes) is answered by 8: done, and the next poll reads its own
    // reply.
    EXPECT_EQ(1, h->DoFunc(ch, 1, 0x05, nullptr, 0));
    dev.SetEvent(Event(0, 4711, 20), 1393978160u);
    ASSERT_EQ(1, Poll());
    EXPECT_EQ("0|4711|2014-03-05 08:09:20",
              db.Str("select State||'|'||Card||'|'||LogDate from tbCardLog where SID=71"));
    EXPECT_EQ(2, hist.Int("select count(*) from tbCardLog where SID=71"));
    h->DoItem(*item, 0);
    // When the simulator returns result 2, the command is refused both with data and without.
    dev.SetResult(2);
    EXPECT_EQ(0, h->DoFunc(ch, 1, 0x05, (void*)arg, 2));
    EXPECT_EQ(0, h->DoFunc(ch, 1, 0x05, nullptr, 0));
}

TEST_F(Cards, ControllerW) {
    qxsim::CardW dev(0x0001E240);
    if (!Start(dev, 81, 0xD03, 0x0001E240, 7)) return;
    dev.SetEvent(Event(9, 4242, 10));
    ASSERT_EQ(1, Poll());
    EXPECT_EQ("0|9|4242|2014-03-05 08:09:10",
              db.Str("select State||'|'||Rec||'|'||Card||'|'||LogDate from tbCardLog where SID=81"));
    EXPECT_EQ("81|2014-03-05 08:09:10", hist.Str("select SID||'|'||LogDate from tbCardLog"));
    // A 27-byte reply is refused. The row keeps the last card and State becomes 2.
    dev.SetReplyLength(27);
    EXPECT_EQ(0, Poll());
    EXPECT_EQ("2|4242", db.Str("select State||'|'||Card from tbCardLog where SID=81"));
    EXPECT_EQ(Hex("通讯中断"), Brief(81));
    dev.SetReplyLength(28);  // a reply that ends after its record is read
    EXPECT_EQ(1, Poll());
    EXPECT_EQ("0|9|4242", db.Str("select State||'|'||Rec||'|'||Card from tbCardLog where SID=81"));
    dev.SetReplyLength(64);
    dev.SetEvent(Event(10, 4243, 20));
    ASSERT_EQ(1, Poll(1));
    EXPECT_EQ("1|4243", db.Str("select State||'|'||Card from tbCardLog where SID=81"));
    EXPECT_EQ(Hex("有开门"), Brief(81));
    EXPECT_EQ(0, PollTwin());
    // Never read: no event, so only its state is written.
    EXPECT_EQ("2|-", db.Str("select State||'|'||ifnull(Card,'-') from tbCardLog where SID=82"));
    // Only records 9 and 10 are logged. Reading record 9 again from the 28-byte reply added
    // nothing.
    EXPECT_EQ(2, hist.Int("select count(*) from tbCardLog"));
}

TEST_F(Cards, PeopleCounter) {
    qxsim::PeopleCounter dev(1);
    if (!Start(dev, 91, 0xD04, 1, 2)) return;
    // 01:30 local time: the first poll of the point sets the counter's clock.
    struct tm tm = {};
    // `tm_mon` counts from 0, so 2 is March. A `tm_isdst` of -1 lets `mktime` decide daylight
    // saving time.
    tm.tm_year = 2014 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 1;
    tm.tm_min = 30;
    tm.tm_isdst = -1;
    // `QX_FAKE_TIME` is only set for the two polls that follow and is removed afterwards.
    setenv("QX_FAKE_TIME", std::to_string((long long)mktime(&tm)).c_str(), 1);
    dev.SetCounts(120, 135);
    ASSERT_EQ(1, Poll());
    ASSERT_EQ(1, Poll());
    unsetenv("QX_FAKE_TIME");
    ASSERT_EQ(1u, dev.ClockFrames().size());
    // Only one clock frame is sent over two polls, so the clock is set once. The frame carries the
    // hour 01 and the minute 1E, which is 30.
    EXPECT_EQ("0E 03 05 01 1E 00 00 00", qxsim::ToHex(dev.ClockFrames()[0]));
    // EEnum 15 is the gap between 135 and 120.
    EXPECT_EQ("0|120|135|15|1|8",
              db.Str("select State||'|'||curEnter||'|'||curExport||'|'||EEnum||'|'||st1||'|'||st8 from tbCXV6V8 where SID=91"));
    EXPECT_EQ(Hex("当前设备：120人进，135人出，15人滞留"), Brief(91));
    // The counter's readings go to the current table only and are never written to history.
    EXPECT_EQ(0, hist.Int("select count(*) from tbCXV6V8"));

    dev.SetBadXor(true);
    EXPECT_EQ(0, Poll());
    // A bad XOR zeroes the counts in the row, unlike the card handlers, which keep their last
    // value on failure.
    EXPECT_EQ("2|0|0|0", db.Str("select State||'|'||curEnter||'|'||curExport||'|'||EEnum from tbCXV6V8 where SID=91"));
    EXPECT_EQ(Hex("通讯中断"), Brief(91));
    dev.SetBadXor(false);
    EXPECT_EQ(0, PollTwin());
    EXPECT_EQ(Hex("通讯中断"), Brief(92));
    ASSERT_EQ(1, Poll());
    h->DoItem(*item, 0);
    EXPECT_EQ(1, h->DoFunc(ch, 1, 3, nullptr, 0));
}

TEST_F(Cards, Rs485Reader) {
    qxsim::Rs485Reader dev(1, "00012345");
    if (!Start(dev, 95, 0xD05, 1, 9)) return;
    ASSERT_EQ(1, Poll());
    // The serial number "00012345" is stored without its leading zeros, as 12345.
    EXPECT_EQ("0|12345|" + std::string("暂无") + "|3",
              db.Str("select State||'|'||DevSN||'|'||CardID||'|'||DevID from tbCardRS485reader where SID=95"));
    // The apostrophe in this card number must reach both databases unchanged.
    dev.SetCard("00'01234");
    ASSERT_EQ(1, Poll());
    ASSERT_EQ(1, Poll());
    EXPECT_EQ("00'01234", db.Str("select CardID from tbCardRS485reader where SID=95"));
    EXPECT_EQ(Hex("当前设备SN：12345,最新刷卡记录：00'01234"), Brief(95));
    EXPECT_EQ("95|00'01234", hist.Str("select SID||'|'||CardID from tbCardRS485reader"));
    EXPECT_EQ(2, hist.Int("select count(*) from tbCardRS485reader"));

    EXPECT_EQ(0, PollTwin());  // address 9: nothing sent
    EXPECT_EQ(Hex("通讯中断"), Brief(96));
    for (qxsim::Fault f : {qxsim::Fault::Silence, qxsim::Fault::BadCheck, qxsim::Fault::Garbage}) {
        pty.InjectFault(f);
        EXPECT_EQ(0, Poll());
        EXPECT_EQ("2|00'01234", db.Str("select State||'|'||CardID from tbCardRS485reader where SID=95"));
    }
}

}  // namespace
