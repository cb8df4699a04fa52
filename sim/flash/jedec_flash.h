// JEDEC parallel flash (SST39, AT49F, Am29LV, W39L, Pm39LV, AMIC A29): the
// unlock cycles at the part's unlock addresses, ID mode (maker at even,
// device at odd addresses), ID exit by the three-cycle form or, where the part
// takes it, a single F0h; byte program (old AND new); chip, sector and block
// erase as the part has them; status reads while busy (DQ7 = complement of
// the data's bit 7, 0 while erasing; DQ6 toggling on every read) and every
// write ignored meanwhile. A plain write is ignored.
//
// Not emulated: boot-block lockout and the lock or sector-protect status in ID
// mode, the continuation code some parts show at ID address 3, the DQ5 time-out,
// DQ3 and DQ2 flags, erase suspend, the hardware reset pin, CFI queries, any
// delay before ID data is valid.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/flash/command_matcher.h"
#include "sim/flash/jedec_command_part.h"

namespace sim {

// Which address lines a part compares in its command cycles.
enum class UnlockDecode : uint8_t {
    A14,  // 5555h / 2AAAh on A14..A0
    A10,  // 555h / 2AAh on A10..A0 (AMD style), so 5555h / 2AAAh match too
};

constexpr uint32_t unlockMask(UnlockDecode decode) {
    return decode == UnlockDecode::A14 ? 0x7FFFu : 0x7FFu;
}

// `count` erase units of `size` bytes, in ascending address order.
struct EraseRegion {
    uint32_t count = 0;
    uint32_t size = 0;
};
using EraseLayout = std::array<EraseRegion, 4>;

// One row of the JEDEC flash catalogue.
struct JedecPart {
    std::string_view name = {};
    uint8_t maker = 0, device = 0;
    uint32_t size = 0;
    UnlockDecode unlock = UnlockDecode::A14;
    bool singleCycleExit = true;  // a lone F0h leaves ID mode
    uint32_t byteProgramUs = 0;
    uint32_t chipEraseMs = 0;
    EraseLayout sectors{};  // erased by AA/55/80/AA/55 then 30h at an address inside
    uint32_t sectorEraseMs = 0;
    EraseLayout blocks{};   // the same with 50h
    uint32_t blockEraseMs = 0;
};

class JedecFlash final : public JedecCommandPart {
public:
    JedecFlash(const JedecPart& part, VirtualClock& clock, const FlashSetup& setup);

    std::vector<uint8_t>& contents() override { return array_.bytes(); }
    uint64_t nextEventNs() const override { return busy_.endNs(clock_.nowNs()); }
    bool powerUp() override {
        powerUpCommandState();
        return true;
    }

    uint8_t read(uint32_t chipAddress) override { return readBus(chipAddress); }
    void write(uint32_t chipAddress, uint8_t value) override;

private:
    void execute(ParallelCommand command, BusCycle last);
    void plainWrite(BusCycle cycle);
    void programByte(uint32_t address, uint8_t value);
    void eraseUnit(FlashAction action, const EraseLayout& layout, uint32_t address, uint32_t ms);

    JedecPart part_;
};

}  // namespace sim
