// Page-write EEPROM (SST29EE/LE/VE, AT29C/LV, W29C011A). Bytes written within
// the byte-load window of each other fill one page; the write cycle starts
// when the window closes, or at once when the part is read or sent a byte
// for another page (that byte is ignored). Bytes of the page that were not
// loaded become FFh; any value can be written. While the cycle runs, reads
// return status (DQ7 = complement of the last loaded byte's bit 7, DQ6
// toggling) and writes are ignored.
//
// Software data protection: AA/55/A0 turns it on and opens a protected page
// load; AA/55/80/AA/55/20 turns it off (and takes a write cycle); while it is
// on, plain writes store nothing. Command sequences (ID entry and exit,
// protection on and off, chip erase, the six-cycle ID entry where the part
// has it) are recognised whatever the protection: a cycle that continues a
// sequence is part of the command, not page data. Only the three-cycle ID
// exit is taken.
//
// Not emulated: the separate TBLC/TBLCO limits (one byte-load window stands
// for both), the delay some parts need before ID data is valid, hardware data
// protection (VCC sense, noise filter), boot-block lockout, the lock status
// readable in ID mode.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/flash/command_matcher.h"
#include "sim/flash/jedec_command_part.h"
#include "sim/flash/jedec_flash.h"

namespace sim {

// One row of the page-write EEPROM catalogue.
struct PageEepromPart {
    std::string_view name = {};
    uint8_t maker = 0, device = 0;
    uint32_t size = 0;
    uint32_t pageSize = 128;
    UnlockDecode unlock = UnlockDecode::A14;
    uint32_t byteLoadUs = 150;  // the next byte must follow within this time
    uint32_t pageWriteMs = 0;   // the write cycle
    uint32_t chipEraseMs = 0;
    bool sixCycleIdEntry = false;  // AA/55/80/AA/55/60 enters ID mode too
};

class PageEeprom final : public JedecCommandPart {
public:
    PageEeprom(const PageEepromPart& part, VirtualClock& clock, const FlashSetup& setup);

    std::vector<uint8_t>& contents() override;
    uint64_t nextEventNs() const override;
    bool powerUp() override;

    // A read ends an open page load: the load window must be closed.
    const std::vector<uint8_t>* arrayShownOnRead() override {
        settle();
        return load_.open ? nullptr : JedecCommandPart::arrayShownOnRead();
    }
    uint8_t read(uint32_t chipAddress) override;
    void write(uint32_t chipAddress, uint8_t value) override;

    bool dataProtection() const { return sdp_; }

private:
    struct PageLoad {
        bool open = false;
        bool hasPage = false;
        uint32_t page = 0;
        std::vector<uint8_t> bytes;
        std::vector<bool> loaded;
        uint32_t count = 0;
        uint64_t lastNs = 0;
        uint8_t lastValue = 0xFF;
    };

    void settle();
    bool takesData() const;
    void plainWrite(BusCycle cycle);
    void loadByte(BusCycle cycle);
    void openLoad();
    void closeLoad(uint64_t atNs);
    void execute(ParallelCommand command, BusCycle last);

    PageEepromPart part_;
    PageLoad load_;
    PageLoad beforeSequence_;  // the load as it was before a sequence's first cycle
    bool firstCycleWasData_ = false;
    bool sdp_;
};

}  // namespace sim
