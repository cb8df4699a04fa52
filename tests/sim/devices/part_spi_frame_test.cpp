// A whole SPI transaction handed to a part at once answers exactly as the
// same bytes clocked one at a time between CS# low and CS# high: the same
// response bytes, the same state afterwards (what later frames see) and the
// same access log, for every opcode of every serial part, in every frame
// length, while idle, busy, write-enabled or in auto-increment mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/flash/part_tables.h"
#include "tests/sim/devices/part_test_support.h"

namespace sim::testing::part_spi_frame_test {

// Every opcode the row knows and a byte no row uses.
std::vector<uint8_t> opcodesOf(const SpiPart& part) {
    std::vector<uint8_t> opcodes;
    for (const SpiCommand& c : part.commands)
        opcodes.push_back(c.opcode);
    for (const SpiIdAnswer& id : part.ids)
        if (id.form != IdForm::None)
            opcodes.push_back(id.opcode);
    opcodes.push_back(0xEE);
    return opcodes;
}

// Frames of every shape for `opcode`: no bytes, the opcode alone, with part
// of an address, with an address near the end of the array (a read wraps
// there), with data bytes; each with no response or a few bytes of it.
std::vector<std::vector<uint8_t>> framesFor(uint8_t opcode, uint32_t size) {
    const uint32_t end = size - 2;
    const std::vector<uint8_t> address = {uint8_t(end >> 16), uint8_t(end >> 8), uint8_t(end)};
    std::vector<std::vector<uint8_t>> frames = {{}, {opcode}, {opcode, 0x00, 0x01}};
    frames.push_back({opcode, address[0], address[1], address[2]});
    frames.push_back({opcode, 0x00, 0x10, 0x21, 0xA5});
    frames.push_back({opcode, 0x00, 0x02, 0x00, 0x5A, 0x00, 0x3C});
    return frames;
}

// The events from `from` on (the earlier ones were compared before).
void expectSameLog(const FlashLog& whole, const FlashLog& byBytes, size_t from, const std::string& where) {
    ASSERT_EQ(whole.size(), byBytes.size()) << where;
    for (size_t i = from; i < whole.size(); ++i) {
        EXPECT_EQ(whole[i].timeNs, byBytes[i].timeNs) << where << ", event " << i;
        EXPECT_EQ(whole[i].action, byBytes[i].action) << where << ", event " << i;
        EXPECT_EQ(whole[i].outcome, byBytes[i].outcome) << where << ", event " << i;
        EXPECT_EQ(whole[i].address, byBytes[i].address) << where << ", event " << i;
        EXPECT_EQ(whole[i].length, byBytes[i].length) << where << ", event " << i;
    }
}

class SpiFrameTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SpiFrameTest, AWholeFrameAnswersAsItsBytesDo) {
    const SpiPart& part = spiRow(GetParam());
    VirtualClock wholeClock, byteClock;
    auto whole = makeSpi(part.name.data(), wholeClock);
    auto byBytes = makeSpi(part.name.data(), byteClock);
    // Some contents to read back, the same in both.
    uint8_t* wholeBytes = whole->contents().data();
    uint8_t* byteBytes = byBytes->contents().data();
    for (uint32_t i = 0, size = uint32_t(whole->contents().size()); i < size; ++i)
        wholeBytes[i] = byteBytes[i] = static_cast<uint8_t>(i * 13 + 7);

    // Twice through: the second round finds the part busy with the first
    // round's erase, or in auto-increment mode.
    uint64_t step = 0;
    size_t compared = 0;
    const std::vector<uint8_t> writeEnable = {0x06};
    for (int round = 0; round < 2; ++round)
    for (uint8_t opcode : opcodesOf(part)) {
        for (const std::vector<uint8_t>& out : framesFor(opcode, part.size)) {
            for (size_t responseBytes : {size_t{0}, size_t{1}, size_t{5}}) {
                // Programs and erases find the write enable latch set.
                whole->frame(writeEnable, {});
                byBytes->SpiFlash::frame(writeEnable, {});
                std::vector<uint8_t> wholeResponse(responseBytes, 0xAA), byteResponse(responseBytes, 0x55);
                whole->frame(out, wholeResponse);
                byBytes->SpiFlash::frame(out, byteResponse);
                const std::string where = std::string(part.name) + ", opcode " + std::to_string(opcode) +
                                          ", " + std::to_string(out.size()) + " bytes out, " +
                                          std::to_string(responseBytes) + " in";
                ASSERT_EQ(wholeResponse, byteResponse) << where;
                // Now and then let a program, erase or status write run out,
                // now and then catch the part busy.
                const uint64_t pause = (++step % 3 == 0) ? 2 * kMs : 700;
                wholeClock.advanceNs(pause);
                byteClock.advanceNs(pause);
                expectSameLog(whole->accessLog(), byBytes->accessLog(), compared, where);
                compared = whole->accessLog().size();
            }
        }
    }
    EXPECT_EQ(whole->contents(), byBytes->contents());
}

std::vector<std::string> spiPartNames() {
    std::vector<std::string> names;
    for (const SpiPart& p : spiParts())
        names.emplace_back(p.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(AllSpiParts, SpiFrameTest, ::testing::ValuesIn(spiPartNames()),
                         [](const auto& info) { return info.param; });

}  // namespace sim::testing::part_spi_frame_test
