// The catalogue as a whole: every name machine.toml may use, and facts every
// row must satisfy, so a bad row fails here and not on a user's machine.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/flash/catalogue.h"
#include "sim/flash/part_tables.h"
#include "tests/support/byte_buffers.h"

namespace sim {
namespace {

// Checks the catalogue on its own, with no card or chip around the parts. allParts() gives one
// summary per name, while jedecParts(), pageEepromParts() and spiParts() give the detailed rows of
// each family. The tests hold the summaries against the name lists below, build real parts with
// makeFlashPart, and test the rows' sizes, IDs and times. A part added to or dropped from the
// catalogue must be added to or dropped from these lists too.
const std::vector<std::string> kParallelNames = {
    "SST29EE512", "SST29LE512", "SST29EE010", "SST29LE010", "AT29C512",
    "AT29LV512",  "W29C011A",   "SST39VF512", "SST39VF010", "SST39SF010",
    "AT49F512",   "AT49F001",   "AT49F001T",  "AT49F010",   "Am29LV010",
    "Am29LV001BB", "Am29LV001BT", "W39L010",  "Pm39LV010",  "A290011",
    "rom"};
const std::vector<std::string> kSerialNames = {
    "AT25F512", "AT25F512A", "AT25F1024", "M25P05",    "M25P10",
    "ICE25P05", "SST25VF512", "SST45LF010", "Pm25LV512", "Pm25LV010"};

// A name listed twice fails at the insert, and comparing whole sets shows missing and surplus
// names alike.
TEST(Catalogue, HoldsExactlyTheNamedParts) {
    std::set<std::string> expected(kParallelNames.begin(), kParallelNames.end());
    expected.insert(kSerialNames.begin(), kSerialNames.end());
    std::set<std::string> found;
    for (const PartSummary* part : allParts())
        EXPECT_TRUE(found.insert(std::string(part->name)).second) << part->name << " twice";
    EXPECT_EQ(found, expected);
    for (const std::string& name : kParallelNames)
        EXPECT_EQ(findPartSummary(name)->bus, PartBus::Parallel) << name;
    for (const std::string& name : kSerialNames)
        EXPECT_EQ(findPartSummary(name)->bus, PartBus::Spi) << name;
    // A near miss and a lower-case spelling both find nothing, so the lookup wants the exact name,
    // case included.
    EXPECT_EQ(findPartSummary("SST39VF011"), nullptr);
    EXPECT_EQ(findPartSummary("sst39vf010"), nullptr);
}

TEST(Catalogue, EveryPartIsBuiltErasedWithItsSizeAndBus) {
    VirtualClock clock;
    for (const PartSummary* summary : allParts()) {
        SCOPED_TRACE(std::string(summary->name));
        auto part = makeFlashPart(summary->name, clock, {});
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->name(), summary->name);
        EXPECT_EQ(part->contents().size(), summary->size);
        // Erased means FFh in every byte, so the count has to reach the full size: 65536 for a 64
        // KB part.
        EXPECT_EQ(testbytes::countByte(part->contents(), 0xFF),
                  static_cast<long>(summary->size));
        // A part nobody has written to has no pending event on the clock.
        EXPECT_EQ(part->nextEventNs(), kNever);
        // The bus in the summary must agree with the class actually built. Both casts are tested,
        // so a part that was neither kind, or both, would fail.
        bool parallel = dynamic_cast<ParallelFlash*>(part.get()) != nullptr;
        EXPECT_EQ(parallel, summary->bus == PartBus::Parallel);
        EXPECT_EQ(dynamic_cast<SpiFlash*>(part.get()) != nullptr, summary->bus == PartBus::Spi);
    }
    EXPECT_EQ(makeFlashPart("none", clock, {}), nullptr);
}

TEST(Catalogue, SizesAndPagesFit) {
    for (const JedecPart& p : jedecParts()) {
        SCOPED_TRACE(std::string(p.name));
        EXPECT_TRUE(std::has_single_bit(p.size));
        // A layout is either empty (total 0) or covers the part exactly, with no gap or overrun at
        // its end.
        for (const EraseLayout* layout : {&p.sectors, &p.blocks}) {
            uint32_t total = 0;
            for (const EraseRegion& r : *layout)
                total += r.count * r.size;
            EXPECT_TRUE(total == 0 || total == p.size) << "erase units cover " << total;
        }
        // The first region tells whether the part has this erase at all. A layout without a time,
        // or a time without a layout, fails.
        EXPECT_EQ(p.sectors[0].count != 0, p.sectorEraseMs != 0);
        EXPECT_EQ(p.blocks[0].count != 0, p.blockEraseMs != 0);
    }
    for (const PageEepromPart& p : pageEepromParts()) {
        SCOPED_TRACE(std::string(p.name));
        EXPECT_TRUE(std::has_single_bit(p.size));
        EXPECT_TRUE(std::has_single_bit(p.pageSize));
        EXPECT_EQ(p.size % p.pageSize, 0u);
    }
    for (const SpiPart& p : spiParts()) {
        SCOPED_TRACE(std::string(p.name));
        EXPECT_TRUE(std::has_single_bit(p.size));
        EXPECT_TRUE(std::has_single_bit(p.pageSize));
        // With both numbers powers of two, this also rejects a page larger than the part, since
        // the remainder is then the part size itself.
        EXPECT_EQ(p.size % p.pageSize, 0u);
        for (uint32_t unit : {p.sectorSize, p.blockSize})
            EXPECT_TRUE(unit == 0 || (std::has_single_bit(unit) && p.size % unit == 0));
        // Each protection bit must lie inside the writable mask. A bpMask of 0Ch passes with
        // statusWritable 8Ch, but with 84h bit 08h is left over and the row fails.
        EXPECT_EQ(p.bpMask & ~p.statusWritable, 0) << "BP bits must be writable";
        // 43h is bits 0, 1 and 6.
        EXPECT_EQ(p.statusWritable & 0x43, 0) << "busy, WEL and AAI are read-only";
    }
}

// Parallel parts all answer the same JEDEC ID read; serial parts are told
// apart by the whole set of their ID answers.
TEST(Catalogue, NoTwoPartsAnswerTheSameId) {
    std::map<std::pair<int, int>, std::string> parallel;
    auto addParallel = [&](std::string_view name, uint8_t maker, uint8_t device) {
        // emplace keeps the earlier entry when the key is taken, so the iterator names the part
        // that already owns the ID.
        auto [it, fresh] = parallel.emplace(std::pair{maker, device}, std::string(name));
        EXPECT_TRUE(fresh) << name << " answers the ID of " << it->second;
    };
    for (const JedecPart& p : jedecParts())
        addParallel(p.name, p.maker, p.device);
    for (const PageEepromPart& p : pageEepromParts())
        addParallel(p.name, p.maker, p.device);

    // What a serial part answers to each of its ID commands, at address 0 and 1.
    VirtualClock clock;
    using SerialId = std::map<int, std::vector<uint8_t>>;
    // The key is the whole set of answers by opcode, so two parts may share one answer as long as
    // another differs.
    std::map<SerialId, const SpiPart*> serial;
    for (const SpiPart& p : spiParts()) {
        auto part = makeFlashPart(p.name, clock, {});
        auto& spi = dynamic_cast<SpiFlash&>(*part);
        SerialId id;
        for (const SpiIdAnswer& a : p.ids) {
            if (a.form == IdForm::None)
                continue;
            // The address goes out high byte first with only the last byte varied: three address
            // bytes give 0,0,0 and then 0,0,1. With no address bytes both passes send the same
            // frame. Either way each opcode collects eight answer bytes.
            for (uint8_t low : {0, 1}) {
                spi.select();
                spi.transfer(a.opcode);
                for (int i = 0; i < a.addressBytes; ++i)
                    spi.transfer(i + 1 == a.addressBytes ? low : 0);
                for (int i = 0; i < 4; ++i)
                    id[a.opcode].push_back(spi.transfer(0));
                spi.deselect();
            }
        }
        EXPECT_FALSE(id.empty()) << p.name << " answers no ID command";
        auto [it, fresh] = serial.emplace(id, &p);
        // Each row has a single sameIdAs and both rows must name each other, so a pair can share
        // its answers but a group of three cannot pass.
        if (!fresh) {
            // Allowed only where the rows say so, both ways.
            EXPECT_EQ(p.sameIdAs, it->second->name) << p.name << " clashes with " << it->second->name;
            EXPECT_EQ(it->second->sameIdAs, p.name);
        }
    }
}

// The catalogue's typical times must fit inside the waits a correct
// flashing program allows, or the simulator would fail a good program.
TEST(Catalogue, TimesStayWithinTheProgramsWaits) {
    for (const JedecPart& p : jedecParts()) {
        SCOPED_TRACE(std::string(p.name));
        EXPECT_LE(p.chipEraseMs, 6000u) << "fixed 10 s wait after chip erase";
        EXPECT_GT(p.chipEraseMs, 0u);
        EXPECT_LE(p.byteProgramUs, 100u) << "byte read-back polling lasts about 30 ms";
        EXPECT_GT(p.byteProgramUs, 0u);
        // A time of 0 passes, because a part without that erase has 0 there.
        for (uint32_t ms : {p.sectorEraseMs, p.blockEraseMs})
            EXPECT_LE(ms, 2000u);
    }
    for (const PageEepromPart& p : pageEepromParts()) {
        SCOPED_TRACE(std::string(p.name));
        EXPECT_GT(p.pageWriteMs, 0u);
        EXPECT_LE(p.pageWriteMs, 20u) << "page poll gives up after 195 ms";
        EXPECT_LE(p.chipEraseMs, 100u);
        // This limit is a floor where the neighbouring ones are ceilings: a shorter load time in a
        // row fails.
        EXPECT_GE(p.byteLoadUs, 100u);
    }
    for (const SpiPart& p : spiParts()) {
        SCOPED_TRACE(std::string(p.name));
        // Fixed time plus time per byte for a full page. For example 0 us fixed and 20 us a byte
        // over 256 bytes make 5120 us, within the 20 ms limit.
        uint32_t pageUs = p.programUs + p.programUsPerByte * p.pageSize;
        EXPECT_GT(pageUs, 0u);
        EXPECT_LE(pageUs, 20000u);
        for (uint32_t ms : {p.sectorEraseMs, p.blockEraseMs, p.chipEraseMs})
            EXPECT_LT(ms, 2000u);
        EXPECT_GT(p.chipEraseMs, 0u);
    }
}

TEST(Catalogue, ProtectionDefaults) {
    for (const PartSummary* part : allParts()) {
        // Membership of the page EEPROM table decides the expectation, so a new page-write part
        // must come protected without any change here.
        bool pageWrite = false;
        for (const PageEepromPart& p : pageEepromParts())
            pageWrite |= p.name == part->name;
        bool expected = pageWrite || part->name == "SST25VF512";
        EXPECT_EQ(part->protectedByDefault, expected) << part->name;
    }
}

}  // namespace
}  // namespace sim
