// The RS-485 card reader: its ASCII frames and XOR text, the serial, device number and card
// exchanges, the card log of its own table, card texts from the device kept per point and
// written escaped, and the display texts.
#include <string.h>

#include <string>

#include "CardRig.h"
#include "ReplyCheck.h"
#include "core/SMSql.h"
#include "io/SMRS485reader.h"

namespace {

using iotest::Slice;
using qxtest::Bytes;
using qxtest::TextBytes;

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new iotest::NoSleep);

struct ReaderRig : iotest::CardRig<CSMRS485reader, qxsim::Rs485Reader> {
    ReaderRig() : CardRig(9, 0xD05, 1, "00012345") {}
    std::string Row(int sid = 9) {
        return db.Str("select State||'|'||DevSN||'|'||CardID||'|'||DevID from tbCardRS485reader where SID=" +
                      std::to_string(sid));
    }
};

std::string Text(const uint8_t* p, int n) { return std::string((const char*)p, (size_t)n); }

TEST(RS485reader, Frames) {
    uint8_t f[16];
    ASSERT_EQ(7, CSMRS485reader::setCMD(f, "1B"));
    EXPECT_EQ("\x09" "A1B" "3B\r", Text(f, 7));
    ASSERT_EQ(7, CSMRS485reader::setCMD(f, "1F"));
    EXPECT_EQ("\x09" "A1F" "3F\r", Text(f, 7));
    ASSERT_EQ(15, CSMRS485reader::setgetIDCMD(f, "00012345"));
    EXPECT_EQ("\x09" "AXD00012345" "55\r", Text(f, 15));
    ASSERT_EQ(16, CSMRS485reader::setIDCMD(f, "00012345", 4));
    EXPECT_EQ("\x09" "AXD000123454" "61\r", Text(f, 16));

    struct Case {
        const char* what;
        std::string reply;
        int ok;
    } cases[] = {
        {"no card", "\x09" "1N" "76\r", 1},
        {"last byte not examined", "\x09" "1N" "76!", 1},
        {"upper-case XOR text", "\x09" "A1F" "3F\r", 1},
        {"lower-case XOR text", "\x09" "A1F" "3f\r", 0},
        {"wrong XOR", "\x09" "1N" "77\r", 0},
        {"three bytes", "\x09" "1N", 0},
    };
    for (const Case& c : cases) {
        Bytes b = TextBytes(c.reply);
        EXPECT_EQ(c.ok, CSMRS485reader::ChkReply(b.data(), (int)b.size())) << c.what;
    }
}

// A reader on a long line answers every request after the handler's read. With the serial
// number 20912345 the first eight bytes of a serial-number reply pass the check of a
// device-number reply, whose number would read 2 (the serial's first digit): no poll takes
// it. A poll reads nothing, or the reader's own serial number and device number (3); once the
// reader answers in time again, the next poll reads them past the last late reply.
TEST(RS485reader, ALateReplyIsNeverTakenForAnotherRequest) {
    iotest::CardRig<CSMRS485reader, qxsim::Rs485Reader> r(9, 0xD05, 1, "20912345");
    iotest::LateLine line([&r](const Bytes& q) { return r.dev.Answer(q); });
    for (int poll = 1; poll <= 5; poll++) {
        if (poll == 5) line.OnTime();
        const int got = r.h.DataGet(&line, 1, 0);
        if (poll == 5) {
            EXPECT_EQ(1, got);
            EXPECT_EQ(3, r.h.DataVal(3));
        }
        if (!got) continue;
        EXPECT_EQ(20912345, r.h.DataVal(1)) << "poll " << poll;
        const int id = r.h.DataVal(3);
        EXPECT_TRUE(id == 0 || id == 3) << "poll " << poll << " device number " << id;
    }
}

// Every reply in pieces, cut anywhere, perhaps after noise: each is gathered whole to its CR
// and the poll reads the serial number, the device number and the card (cut after six bytes,
// the card reply is as long as a reply of no card).
TEST(RS485reader, RepliesInPiecesAreGatheredWhole) {
    struct Case {
        size_t cut;
        Bytes noise;
    } cases[] = {{1, {}}, {4, {}}, {6, {}}, {7, {}}, {14, {}}, {15, {}}, {6, {0x00, 0x0D}}};
    for (const Case& c : cases) {
        const std::string name = "cut " + std::to_string(c.cut) + (c.noise.empty() ? "" : " after noise");
        iotest::CardRig<CSMRS485reader, qxsim::Rs485Reader> r(9, 0xD05, 1, "00012345");
        r.dev.SetCard("79001234");
        iotest::PiecesLine line([&r](const Bytes& q) { return r.dev.Answer(q); }, {c.cut}, c.noise);
        r.h.DoItem(r.item, 0);
        ASSERT_EQ(1, r.h.DataGet(&line, 1, 0)) << name;
        EXPECT_EQ(12345, r.h.DataVal(1)) << name;
        EXPECT_EQ(3, r.h.DataVal(3)) << name;
        EXPECT_EQ(1, r.h.DataVal(2)) << name;
        char text[32] = ".cardID";
        EXPECT_EQ(8, r.h.VarEval(text)) << name;
        EXPECT_STREQ("79001234", text) << name;
        EXPECT_EQ(0u, line.Pending()) << name;
    }
}

// Every reply form of the reader is read whole, at once and in pieces: the serial number
// (15 bytes), the device number (8), the card (16) or no card (6), the acknowledgement of a new
// device number (7); each with its CR or another end byte, since the reply's last byte is not
// examined. A form cut short is none: its last piece ends with a printable character.
TEST(RS485reader, EveryReplyFormAndEndByteIsRead) {
    struct Case {
        const char* what;
        std::string card;  // "" for the 6-byte reply of no card
        uint8_t end;       // the last byte of every reply
        std::vector<size_t> cuts;
    } cases[] = {
        {"CR, at once", "79001234", 0x0D, {}},
        {"CR, in pieces", "79001234", 0x0D, {1, 5, 14}},
        {"LF, at once", "79001234", 0x0A, {}},
        {"LF, in pieces", "79001234", 0x0A, {3, 7, 15}},
        {"NUL, in pieces", "79001234", 0x00, {2, 6}},
        {"no card, CR", "", 0x0D, {}},
        {"no card, LF, in pieces", "", 0x0A, {3, 5}},
    };
    for (const Case& c : cases) {
        iotest::CardRig<CSMRS485reader, qxsim::Rs485Reader> r(9, 0xD05, 1, "00012345");
        r.dev.SetCard(c.card);
        iotest::PiecesLine line(
            [&r, &c](const Bytes& q) {
                Bytes b = r.dev.Answer(q);
                if (!b.empty()) b.back() = c.end;
                return b;
            },
            c.cuts);
        r.h.DoItem(r.item, 0);
        ASSERT_EQ(1, r.h.DataGet(&line, 1, 0)) << c.what;
        EXPECT_EQ(12345, r.h.DataVal(1)) << c.what;
        EXPECT_EQ(3, r.h.DataVal(3)) << c.what;
        EXPECT_EQ(c.card.empty() ? 0 : 1, r.h.DataVal(2)) << c.what;
        char text[32] = ".cardID";
        r.h.VarEval(text);
        EXPECT_EQ(c.card, std::string(text)) << c.what;
        EXPECT_EQ(1, r.h.setID(&line, 5)) << c.what;
        EXPECT_EQ(5, r.dev.DeviceNumber()) << c.what;
        EXPECT_FALSE(qx::LineUnsettled(&line)) << c.what;
        EXPECT_EQ(0u, line.Pending()) << c.what;
    }
    // Each form cut short before its end byte: nothing is read from it.
    struct Short {
        char letter;  // of the request whose reply is cut
        size_t keep;
        int got, devSN, devID, newCard;
        bool unsettled;  // the cut reply was the poll's last
    } shorts[] = {
        {'B', 14, 0, 0, 0, 0, true},
        {'B', 8, 0, 0, 0, 0, true},
        {'D', 7, 1, 12345, 0, 1, false},
        {'F', 15, 1, 12345, 3, 0, true},
        {'F', 6, 1, 12345, 3, 0, true},
    };
    for (const Short& c : shorts) {
        const std::string name = std::string(1, c.letter) + " cut at " + std::to_string(c.keep);
        iotest::CardRig<CSMRS485reader, qxsim::Rs485Reader> r(9, 0xD05, 1, "00012345");
        r.dev.SetCard("79001234");
        r.ch.SetResponder([&r, &c](const Bytes& q) {
            Bytes b = r.dev.Answer(q);
            return q[3] == (uint8_t)c.letter ? Slice(b, 0, c.keep) : b;
        });
        EXPECT_EQ(c.got, r.Poll()) << name;
        EXPECT_EQ(c.devSN, r.h.DataVal(1)) << name;
        EXPECT_EQ(c.devID, r.h.DataVal(3)) << name;
        EXPECT_EQ(c.newCard, r.h.DataVal(2)) << name;
        EXPECT_EQ(c.unsettled, qx::LineUnsettled(&r.ch)) << name;
    }
}

// Only the first six bytes of the card reply come within the wait: no card is read, and the
// rest, arriving late before the next poll or in its window ahead of the reader's reply, is
// never read as the next poll's serial-number reply.
TEST(RS485reader, FirstPieceOfACardReplyAloneIsNoReply) {
    for (bool tailAfterRequest : {false, true}) {
        ReaderRig r;
        r.dev.SetCard("79001234");
        const Bytes card = r.dev.Answer(TextBytes("\x09" "A1F" "3F\r"));
        ASSERT_EQ(16u, card.size());
        const Bytes first(card.begin(), card.begin() + 6), tail(card.begin() + 6, card.end());
        r.ch.SetResponder([&](const Bytes& q) { return q[3] == 'F' ? first : r.dev.Answer(q); });
        ASSERT_EQ(1, r.Poll()) << tailAfterRequest;
        EXPECT_EQ(0, r.h.DataVal(2)) << tailAfterRequest;
        r.ch.SetResponder([&](const Bytes& q) { return r.dev.Answer(q); });
        r.dev.SetCard("");
        if (tailAfterRequest) {
            Bytes next = tail;
            const Bytes own = r.dev.Answer(TextBytes("\x09" "A1B" "3B\r"));
            next.insert(next.end(), own.begin(), own.end());
            r.ch.Reply(next);
        } else {
            r.ch.Inject(tail);
        }
        EXPECT_EQ(1, r.Poll()) << tailAfterRequest;
        EXPECT_EQ(12345, r.h.DataVal(1)) << tailAfterRequest;
        EXPECT_EQ(3, r.h.DataVal(3)) << tailAfterRequest;
    }
}

TEST(RS485reader, PollRowsAndLog) {
    ReaderRig r;
    ASSERT_EQ(1, r.Cycle());  // no card yet
    EXPECT_EQ("0|12345|" + std::string("暂无") + "|3", r.Row());
    EXPECT_EQ(std::string("当前设备SN：12345,最新刷卡记录：暂无"), r.db.Str("select Brief from tbSMBrief where SID=9"));
    EXPECT_EQ(0, r.hist.Int("select count(*) from tbCardRS485reader"));
    struct Field {
        int fld, want;
    } fields[] = {{1, 12345}, {2, 0}, {3, 3}, {0, -1}, {4, -1}};
    for (const Field& f : fields) EXPECT_EQ(f.want, r.h.DataVal(f.fld)) << f.fld;

    // The same card presented twice is logged twice.
    r.dev.SetCard("00001234");
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(1, r.h.DataVal(2));
    int bits[1] = {0};
    ASSERT_EQ(1, r.h.DataUpd(0, bits, nullptr, -1, &r.hist));
    ASSERT_EQ(1, r.Cycle());
    EXPECT_EQ("0|12345|00001234|3", r.Row());
    EXPECT_EQ(std::string("当前设备SN：12345,最新刷卡记录：00001234"), r.db.Str("select Brief from tbSMBrief where SID=9"));
    EXPECT_EQ("9|00001234|12345|3|9|00001234|12345|3",
              r.hist.Str("select group_concat(SID||'|'||CardID||'|'||DevSN||'|'||DevID,'|') from tbCardRS485reader"));

    // No card now (6-byte reply): the card and the flag stay.
    r.dev.SetCard("");
    ASSERT_EQ(1, r.Poll());
    EXPECT_EQ(0, r.h.DataVal(2));  // consumed by the last update
    char text[32] = ".cardID";
    EXPECT_EQ(8, r.h.VarEval(text));
    EXPECT_STREQ("00001234", text);
}

TEST(RS485reader, FailuresAndAddresses) {
    {
        ReaderRig r;  // address 9: nothing is sent, the poll fails
        EXPECT_EQ(0, r.h.DataGet(&r.ch, 9, 0));
        EXPECT_EQ(0, r.h.DataGet(&r.ch, -1, 0));
        EXPECT_EQ(0, r.h.DataGet(nullptr, 1, 0));
        EXPECT_EQ(0, r.h.setID(&r.ch, 9));
        EXPECT_TRUE(r.ch.Written().empty());
    }
    {
        ReaderRig r;  // a card read but not logged is dropped when the next card request fails
        r.dev.SetCard("00001234");
        ASSERT_EQ(1, r.Poll());
        EXPECT_EQ(1, r.h.DataVal(2));
        r.ch.SetResponder([&](const Bytes& q) { return q[3] == 'F' ? Bytes() : r.dev.Answer(q); });
        ASSERT_EQ(1, r.Poll());
        EXPECT_EQ(0, r.h.DataVal(2));
        // The serial request unanswered: the poll fails; the summary names the lost link.
        r.ch.SetResponder(nullptr);
        EXPECT_EQ(0, r.Cycle());
        EXPECT_EQ("2|12345|00001234|3", r.Row());
        std::string brief = r.db.Str("select Brief from tbSMBrief where SID=9");
        EXPECT_EQ(qx::sql::NoAnswerBrief(), brief);
    }
    {
        ReaderRig r;  // the device number is set with the serial read before
        ASSERT_EQ(1, r.Poll());
        EXPECT_EQ(1, r.h.setID(&r.ch, 6));
        EXPECT_EQ(6, r.dev.DeviceNumber());
        ASSERT_EQ(1, r.Poll());
        EXPECT_EQ(6, r.h.DataVal(3));
    }
}

TEST(RS485reader, SerialDigits) {
    struct Case {
        const char* serial;
        int sn;
    } cases[] = {{"00012345", 12345}, {"12AB0000", 12}, {"ABCDEFGH", 0}, {"38000000", 38000000}};
    for (const Case& c : cases) {
        ReaderRig r;
        qxsim::Rs485Reader dev(1, c.serial);
        r.ch.SetResponder([&](const Bytes& q) { return dev.Answer(q); });
        ASSERT_EQ(1, r.Poll()) << c.serial;
        EXPECT_EQ(c.sn, r.h.DataVal(1)) << c.serial;
        char text[32] = ".idevSN";
        r.h.VarEval(text);
        EXPECT_EQ(std::to_string(c.sn), text);
    }
}

// A card text with a quote is stored intact in the row, the summary and the log.
TEST(RS485reader, CardTextIsEscaped) {
    ReaderRig r;
    r.dev.SetCard("12'4;--x");
    ASSERT_EQ(1, r.Cycle());
    EXPECT_EQ("0|12345|12'4;--x|3", r.Row());
    EXPECT_EQ(std::string("当前设备SN：12345,最新刷卡记录：12'4;--x"), r.db.Str("select Brief from tbSMBrief where SID=9"));
    EXPECT_EQ("12'4;--x", r.hist.Str("select CardID from tbCardRS485reader"));
}

TEST(RS485reader, TrimAbove1500) {
    for (int rows : {1500, 1501}) {
        ReaderRig r;
        r.hist.Run("begin");
        for (int i = 0; i < rows; i++)
            r.hist.Run("insert into tbCardRS485reader(SID,DateUpd,State) values(1,datetime('now','localtime','-" +
                       std::to_string(rows - i) + " minutes'),0)");
        r.hist.Run("commit");
        r.dev.SetCard("00000001");
        ASSERT_EQ(1, r.Cycle());
        EXPECT_EQ(rows == 1500 ? 1501 : 1001, r.hist.Int("select count(*) from tbCardRS485reader")) << rows;
    }
}

// Two readers on one handler, the second silent: each point shows its own card.
TEST(RS485reader, TwoPoints) {
    ReaderRig r;
    qxhost::PointItem& two = r.Twin(10, 2);
    r.dev.SetCard("00000111");
    ASSERT_EQ(1, r.Cycle());
    EXPECT_EQ(0, r.CycleAt(two));
    EXPECT_EQ("2|0|" + std::string("暂无") + "|0", r.Row(10));
    char text[32] = ".cardID";
    EXPECT_EQ(0, r.h.VarEval(text));
    // The second reader never answered: no serial number or device number, never a 0.
    for (const char* key : {".idevSN", ".设备SN", ".devID", ".设备地址"}) {
        snprintf(text, sizeof text, "%s", key);
        EXPECT_EQ(-1, r.h.VarEval(text)) << key;
        EXPECT_STREQ(key, text);
    }
    EXPECT_EQ("0|12345|00000111|3", r.Row(9));
    EXPECT_EQ(1, r.hist.Int("select count(*) from tbCardRS485reader"));
}

// A card one reader read is that reader's news: where its update had no history database, the
// next point's poll (a reader that does not answer) neither shows it as new nor logs it.
TEST(RS485reader, ANewCardBelongsToItsReader) {
    ReaderRig r;
    qxhost::PointItem& two = r.Twin(10, 2);
    r.dev.SetCard("00000111");
    ASSERT_EQ(1, r.Poll());
    int bits[1] = {0};
    ASSERT_EQ(1, r.h.DataUpd(0, bits, nullptr, -1, nullptr));
    EXPECT_EQ(0, r.CycleAt(two));
    EXPECT_EQ(0, r.h.DataVal(2));
    EXPECT_EQ(0, r.hist.Int("select count(*) from tbCardRS485reader"));
    // The first reader's card is still its own, logged by its next update with the history.
    r.h.DoItem(r.item, 0);
    EXPECT_EQ(1, r.h.DataVal(2));
    ASSERT_EQ(1, r.h.DataUpd(0, bits, nullptr, -1, &r.hist));
    EXPECT_EQ("9|00000111", r.hist.Str("select group_concat(SID||'|'||CardID) from tbCardRS485reader"));
}

TEST(RS485reader, CommandsSendNothing) {
    ReaderRig r;
    int arg = 1;
    EXPECT_EQ(0, r.h.DoFunc(&r.ch, 1, 1, &arg, 1));
    EXPECT_EQ(0, r.h.DoFunc(1, &arg, 1));
    EXPECT_TRUE(r.ch.Written().empty());
}

}  // namespace
