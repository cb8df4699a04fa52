// Serial parts on the chip's bit-banged lines: SST 25VF512 auto-increment
// programming, the SST 45LF010's own frames, and page programming after a
// chip erase for the 25-series parts.
#include <cstdio>
#include <initializer_list>

#include "hw/refresh_wait.h"
#include "nv/eeprom/eeprom_access.h"
#include "nv/eeprom/eeprom_program.h"
#include "nv/eeprom/eeprom_program_steps.h"
#include "nv/feedback/progress_dots.h"
#include "nv/eeprom/spi_wait.h"

namespace {

constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kWriteDisable = 0x04;
constexpr uint8_t kEnableStatusWrite = 0x50;
constexpr uint8_t kWriteStatus = 0x01;
constexpr uint8_t kSstChipErase = 0x60;
constexpr uint8_t kAutoIncrement = 0xAF;
constexpr uint8_t kPageProgram = 0x02;
constexpr uint8_t k45ByteProgram = 0x10;
constexpr uint32_t kPageAttempts = 3;
// The serial parts see their address inside the chip's register space; the
// 64 KB and 128 KB parts ignore the upper bits.
constexpr uint32_t kRomWindowAddress = 0x300000;

void command(std::initializer_list<uint8_t> bytes) {
    spiSelect();
    for (uint8_t b : bytes) spiSendByte(b);
    spiDeselect();
}

void sendAddress(uint32_t offset) {
    const uint32_t address = offset + kRomWindowAddress;
    spiSendByte(uint8_t(address >> 16));
    spiSendByte(uint8_t(address >> 8));
    spiSendByte(uint8_t(address));
}

void waitAfterStatusWrite() { spiWaitReady(5000, 2000); }
void waitAfterChipErase() { spiWaitReady(50000, 30000); }
void waitAfterAutoIncrementByte() { spiWaitReady(20, 2); }

// Bytes written through the lines are read back through the ROM window,
// with the lines given back to the chip.
bool pageVerifies(const uint8_t* data, uint32_t offset, uint32_t size, bool reportMismatches) {
    bool same = true;
    for (uint32_t i = 0; i < size; ++i) {
        if (romByte(offset + i) == data[i]) continue;
        same = false;
        if (!reportMismatches) break;
        std::printf("Mismatch in byte page-mode programming");
    }
    return same;
}

// The auto-increment and 45LF010 procedures send byte after byte without
// looking back; the bytes are read back once the part is done, so that a
// byte that did not take ends the cycle before it can count as written.
uint32_t bytesThatVerify(const uint8_t* data, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        if (romByte(i) != data[i]) {
            std::printf("\nError: Miscompare in serial programming at offset %u.\n", i);
            return i;
        }
    }
    return length;
}

}  // namespace

uint32_t programSerialAutoIncrement(const uint8_t* data, uint32_t length) {
    // The part powers up with every block protected and ignores a chip
    // erase until the protection bits are cleared.
    spiBegin();
    command({kWriteEnable});
    command({kEnableStatusWrite});
    command({kWriteStatus, 0x00});
    waitAfterStatusWrite();
    spiEnd();

    spiBegin();
    command({kWriteEnable});
    command({kSstChipErase});
    waitAfterChipErase();
    spiEnd();

    spiBegin();
    command({kWriteEnable});
    spiSelect();
    spiSendByte(kAutoIncrement);
    sendAddress(0);
    spiSendByte(data[0]);
    spiDeselect();
    waitAfterAutoIncrementByte();
    uint32_t count = 1;
    for (uint32_t offset = 1; offset < length; ++offset) {
        command({kAutoIncrement, data[offset]});
        waitAfterAutoIncrementByte();
        progressCountThenDot(kByteDotEvery);
        ++count;
    }
    command({kWriteDisable});
    spiEnd();
    return count == length ? bytesThatVerify(data, length) : count;
}

uint32_t programSerial45(const uint8_t* data, uint32_t length) {
    spiBegin();
    command({kWriteEnable});
    command({kSstChipErase, 0x00, 0x00, 0x00, 0xD0, 0x00});
    spiWaitReadyStream();
    waitRefreshToggles(6666);
    spiEnd();

    spiBegin();
    uint32_t count = 0;
    for (uint32_t offset = 0; offset < length; ++offset) {
        spiSelect();
        spiSendByte(k45ByteProgram);
        sendAddress(offset);
        spiSendByte(data[offset]);
        spiSendByte(0x00);
        spiDeselect();
        spiWaitReadyStream();
        progressCountThenDot(kByteDotEvery);
        ++count;
    }
    spiEnd();
    return count == length ? bytesThatVerify(data, length) : count;
}

uint32_t programSerialPages(const uint8_t* data, uint32_t length, uint8_t chipEraseOpcode) {
    spiBegin();
    command({kWriteEnable});
    command({chipEraseOpcode});
    waitAfterChipErase();
    spiEnd();

    uint32_t count = 0;
    for (uint32_t p = 0; p < length; p += kNvPageSize) {
        // The last page of an image whose length is not a whole number of
        // pages carries only the image's bytes: what lies past the image in
        // the buffer is not the file's.
        const uint32_t size = length - p < kNvPageSize ? length - p : kNvPageSize;
        bool verified = false;
        for (uint32_t attempt = 1; attempt <= kPageAttempts && !verified; ++attempt) {
            spiBegin();
            command({kWriteEnable});
            spiSelect();
            spiSendByte(kPageProgram);
            sendAddress(p);
            for (uint32_t i = 0; i < size; ++i) spiSendByte(data[p + i]);
            progressStep(kPageDotEvery);
            spiDeselect();
            waitAfterStatusWrite();
            spiEnd();
            verified = pageVerifies(data + p, p, size, attempt == kPageAttempts);
        }
        // A page that never verified is not counted, so the cycle reports
        // the failure before any success line; the pages after it are still
        // written.
        if (verified) count += size;
    }
    return count;
}
