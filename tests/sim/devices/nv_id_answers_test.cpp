// ID answers of re-marked parts on NVIDIA boards (machine.toml `id`): the
// override replaces the maker and device bytes wherever the part's own
// answer has them, and a maker of a later JEDEC bank comes after its
// continuation codes, in the answers a serial part gives once.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/sim/devices/nv_card.h"

namespace sim {
namespace {

using testing::NvCard;

struct SerialIdCase {
    const char* part;
    std::optional<std::pair<uint8_t, uint8_t>> id;
    uint8_t continuations;
    std::vector<uint8_t> frame;
    std::vector<uint8_t> answer;
};

const SerialIdCase kSerialIdCases[] = {
    // 15h on an AT25F: two continuation codes, then maker and device, then SO floats.
    {"AT25F512", {{0x9D, 0x7B}}, 2, {0x15}, {0x7F, 0x7F, 0x9D, 0x7B, 0xFF}},
    {"AT25F512", {{0x1F, 0x40}}, 0, {0x15}, {0x1F, 0x40, 0xFF}},
    {"AT25F512", {{0x1F, 0x40}}, 0, {0x1D}, {0x1F, 0x40, 0xFF}},  // bit 3 of the opcode is don't-care
    // The PMC answer has its own continuation code after the device.
    {"Pm25LV010", {{0xBF, 0x7C}}, 0, {0xAB, 0, 0, 0}, {0xBF, 0x7C, 0x7F, 0xFF}},
    {"Pm25LV512", {{0x9D, 0x7B}}, 1, {0xAB, 0, 0, 0}, {0x7F, 0x9D, 0x7B, 0x7F, 0xFF}},
    // A signature answer holds only the device byte: that is all it replaces.
    {"M25P10", {{0x5E, 0x01}}, 0, {0xAB, 0, 0, 0}, {0x01, 0x01, 0x01}},
    // Alternating answers keep their two bytes, continuation codes or not.
    {"SST25VF512", {{0xDA, 0x48}}, 0, {0x90, 0, 0, 1}, {0x48, 0xDA, 0x48}},
    // One bit late: BF 48 as the stream 5F A4 ..., and from address 1 24 5F ...
    {"SST45LF010", {{0xBF, 0x48}}, 0, {0x90, 0, 0, 0}, {0x5F, 0xA4, 0x5F}},
    {"SST45LF010", {{0xBF, 0x48}}, 0, {0x90, 0, 0, 1}, {0x24, 0x5F, 0xA4}},
    {"SST45LF010", std::nullopt, 0, {0x90, 0, 0, 0}, {0x5F, 0xA1, 0x5F}},
};

TEST(NvIdAnswers, SerialOverridesOverTheLines) {
    for (const SerialIdCase& c : kSerialIdCases) {
        SCOPED_TRACE(std::string(c.part) + " opcode " + std::to_string(c.frame[0]));
        NvChipConfig config = NvCard::configFor(c.part, true);
        config.flash.id = c.id;
        config.flash.idContinuations = c.continuations;
        NvCard card(config);
        EXPECT_EQ(card.command(c.frame, static_cast<int>(c.answer.size())), c.answer);
    }
}

struct ParallelIdCase {
    const char* part;
    std::pair<uint8_t, uint8_t> id;
};

TEST(NvIdAnswers, ParallelOverridesInIdMode) {
    const ParallelIdCase cases[] = {
        {"SST29EE512", {0xDA, 0x5D}},
        {"SST29EE512", {0x37, 0x5D}},
        {"Pm39LV010", {0x20, 0x1C}},
        {"A290011", {0xBF, 0xA1}},
    };
    for (const ParallelIdCase& c : cases) {
        SCOPED_TRACE(c.part);
        NvChipConfig config = NvCard::configFor(c.part, false);
        config.flash.id = c.id;
        NvCard card(config);
        const uint8_t first = card.rom(0);
        card.jedec({0x90});
        EXPECT_EQ(card.rom(0), c.id.first);
        EXPECT_EQ(card.rom(1), c.id.second);
        EXPECT_EQ(card.rom(0x10000), c.id.first) << "the ID repeats over the window";
        card.jedec({0xF0});
        EXPECT_EQ(card.rom(0), first) << "the array again after the exit";
    }
}

}  // namespace
}  // namespace sim
