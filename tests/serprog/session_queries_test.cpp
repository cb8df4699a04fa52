// What a serprog client learns from the programmer before it touches the
// part, and how bad input is answered: NAK, with the stream still in step.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "tests/serprog/conversation.h"

namespace serprog_test {
namespace {

using sim::serprog::ProgrammerBus;

// Feeds raw serprog bytes to a ProgrammerBus inside the test process and compares the complete
// answer. The table holds exchanges that need nothing but a fresh bus, and one parameterized test
// runs them all, while the separate tests below also look at limits that add up and at the state
// the part is left in. Refused commands are mostly followed by a NOP, whose ACK shows that the
// parser took exactly the bytes belonging to the refused command.
Bytes nameAnswer() {
    Bytes answer{0x06};
    std::string name = "tarnvel-sim";
    answer.insert(answer.end(), name.begin(), name.end());
    // The ACK is followed by a field of 16 bytes: 11 characters of name and five NULs.
    answer.resize(17, 0x00);
    return answer;
}

// Builds the ACK and the 32-byte map with one bit for each of the 256 opcodes, opcode n being bit
// n % 8 of byte n / 8. For example C9h in the second byte sets bits 0, 3, 6 and 7, which are
// opcodes 08h, 0Bh, 0Eh and 0Fh. Bytes not given are zero, so an opcode offered by mistake fails
// the comparison.
Bytes commandMap(std::initializer_list<uint8_t> firstBytes) {
    Bytes answer{0x06};
    answer.insert(answer.end(), firstBytes);
    answer.resize(33, 0x00);
    return answer;
}

struct Exchange {
    const char* what;
    const char* part;
    Bytes sent;
    Bytes answered;
};

// Numbers in the answers are little-endian: 00 80 is 32768 and 00 10 00 is 4096. The refused
// lengths, 4097 and 65537, are one above the announced limits. If the four bytes after opcode 14h
// were not taken, each zero would be answered as a NOP and the answer would be 15 06 06 06 06 06.
const Exchange kExchanges[] = {
    {"interface version 1", "M25P10", {0x01}, {0x06, 0x01, 0x00}},
    {"sync NOP answers NAK then ACK", "M25P10", {0x10}, {0x15, 0x06}},
    {"programmer name, NUL padded", "M25P10", {0x03}, nameAnswer()},
    // SPI: 00-05, 07, 08, 0B, 0E, 0F, 10-13, 15.
    {"SPI command map", "M25P10", {0x02}, commandMap({0xBF, 0xC9, 0x2F})},
    // Parallel: 00-12 without the SPI operation, and 15.
    {"parallel command map", "SST39VF010", {0x02}, commandMap({0xFF, 0xFF, 0x27})},
    {"SPI bus", "M25P10", {0x05}, {0x06, 0x08}},
    {"parallel bus", "AT29C512", {0x05}, {0x06, 0x01}},
    {"serial buffer", "M25P10", {0x04}, {0x06, 0xFF, 0xFF}},
    {"operation buffer", "M25P10", {0x07}, {0x06, 0x00, 0x80}},
    {"write-n limit", "M25P10", {0x08}, {0x06, 0x00, 0x10, 0x00}},
    {"read-n limit", "M25P10", {0x11}, {0x06, 0x00, 0x00, 0x01}},
    {"address lines of a 128 KB part", "SST39VF010", {0x06}, {0x06, 17}},
    {"address lines of a 64 KB part", "AT29C512", {0x06}, {0x06, 16}},
    {"no address lines on SPI", "M25P10", {0x06}, {0x15}},
    {"set SPI on an SPI part", "M25P10", {0x12, 0x08}, {0x06}},
    {"set parallel on an SPI part", "M25P10", {0x12, 0x01}, {0x15}},
    {"any of parallel, LPC, FWH on a parallel part", "SST39VF010", {0x12, 0x07}, {0x06}},
    {"set SPI on a parallel part", "SST39VF010", {0x12, 0x08}, {0x15}},
    {"pin drivers", "M25P10", {0x15, 0x01}, {0x06}},
    {"unknown command, then a NOP", "M25P10", {0xA5, 0x00}, {0x15, 0x06}},
    {"SPI clock not offered; its 4 bytes taken", "M25P10", {0x14, 0x00, 0x00, 0x00, 0x00, 0x00},
     {0x15, 0x06}},
    {"read byte on an SPI part; its address taken", "M25P10",
     join({readByte(0x000000), kNop}), {0x15, 0x06}},
    {"SPI operation on a parallel part; its data taken", "SST39VF010",
     join({spiOp({0x9F, 0x00, 0x00}, 3), kNop}), {0x15, 0x06}},
    {"SPI frame longer than announced; its data taken", "M25P10",
     join({spiOp(Bytes(4097, 0x06), 0), kNop}), {0x15, 0x06}},
    {"SPI read longer than announced", "M25P10", join({spiOp({0x03, 0, 0, 0}, 65537), kNop}),
     {0x15, 0x06}},
    {"read-n of nothing", "SST39VF010", join({readN(0, 0), kNop}), {0x15, 0x06}},
    {"read-n longer than announced", "SST39VF010", join({readN(0, 65537), kNop}), {0x15, 0x06}},
    {"write-n longer than announced; its data taken", "SST39VF010",
     join({writeN(0x5555, Bytes(4097, 0xAA)), kNop}), {0x15, 0x06}},
    {"write-n on an SPI part; its data taken", "M25P10",
     join({writeN(0, Bytes(16, 0x0D)), kNop}), {0x15, 0x06}},
};

void PrintTo(const Exchange& exchange, std::ostream* out) { *out << exchange.what; }

class Exchanges : public ::testing::TestWithParam<Exchange> {};

TEST_P(Exchanges, AnswerAsTheProtocolSays) {
    const Exchange& exchange = GetParam();
    ProgrammerBus bus(exchange.part);
    EXPECT_EQ(converse(bus, exchange.sent), exchange.answered) << exchange.what;
}

INSTANTIATE_TEST_SUITE_P(Serprog, Exchanges, ::testing::ValuesIn(kExchanges),
                         [](const auto& info) {
                             std::string name;
                             // Test names may not hold spaces or punctuation, so "write-n limit"
                             // becomes write_n_limit. Two descriptions that differ only in such
                             // characters would give the same name, which GoogleTest refuses. The
                             // cast is needed because isalnum is undefined for negative values.
                             for (const char* c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(SerprogBadInput, AFrameNakedForItsLengthNeverReachesThePart) {
    // 4097 bytes of WREN: were any of it sent, the write enable latch would be set.
    ProgrammerBus bus("M25P10");
    Bytes answers = converse(bus, join({spiOp(Bytes(4097, 0x06), 0), spiOp({0x05}, 1)}));
    // NAK for the long frame, then ACK and the status byte; a latched write enable would make that
    // byte 02h.
    EXPECT_EQ(answers, (Bytes{0x15, 0x06, 0x00}));
}

TEST(SerprogBadInput, TheOperationBufferTakesWhatItAnnouncedAndNoMore) {
    // 32768 buffer bytes: seven write-n of 4096 (7 + 4096 each) fit, the eighth not.
    ProgrammerBus bus("SST39VF010");
    Bytes stream;
    for (int i = 0; i < 8; ++i)
        stream = join({stream, writeN(0x1000 * i, Bytes(4096, 0x00))});
    stream = join({stream, delay(10), kExecute});
    // Seven writes take 7 * 4103 = 28721 bytes and an eighth would make 32824, over the limit. So
    // seven ACKs are followed by one NAK, and the refused write leaves what is already queued and
    // the remaining space usable.
    Bytes expected(7, 0x06);
    expected.push_back(0x15);
    expected.push_back(0x06);  // the delay still fits
    expected.push_back(0x06);
    EXPECT_EQ(converse(bus, stream), expected);
}

TEST(SerprogBadInput, ACommandCutShortByTheClientGoingDoesNothing) {
    ProgrammerBus bus("M25P10");
    Bytes stream = join({spiOp({0x06}, 0), spiOp({0x02, 0x00, 0x00, 0x00, 0x12, 0x34}, 0)});
    // The frame now ends three bytes short of the length it announced, so the session runs out of
    // input in the middle of a command.
    stream.resize(stream.size() - 3);  // the page program's data never arrives
    // One ACK belongs to the write enable; the incomplete command gets neither ACK nor NAK.
    EXPECT_EQ(converse(bus, stream), kAck);
    EXPECT_EQ(bus.contents()[0], 0xFF);
    // WREN went through, the program did not: WEL still set.
    EXPECT_EQ(converse(bus, spiOp({0x05}, 1)), (Bytes{0x06, 0x02}));
}

}  // namespace
}  // namespace serprog_test
