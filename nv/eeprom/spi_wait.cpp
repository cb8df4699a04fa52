#include "nv/eeprom/spi_wait.h"

#include <cstdio>

#include "hw/refresh_wait.h"
#include "nv/eeprom/eeprom_access.h"

namespace {

constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kStreamStatus = 0x9F;
constexpr uint32_t kMicrosecondsPerToggle = 15;

// The shortest waits are port EBh bus cycles of about 1 us each; the
// refresh toggle is too coarse for them.
void waitMicroseconds(uint32_t us, uint32_t busCycleUs) {
    if (us == busCycleUs) {
        for (uint32_t i = 0; i < us; ++i) ioDelay();
        return;
    }
    waitRefreshToggles(us / kMicrosecondsPerToggle);
}

uint8_t readStatus() {
    spiSelect();
    spiSendByte(kReadStatus);
    uint8_t status = spiReadByte();
    spiDeselect();
    return status;
}

}  // namespace

void spiWaitReady(uint32_t firstUs, uint32_t betweenUs) {
    waitMicroseconds(firstUs, 20);
    for (uint32_t poll = 0; poll < kSpiPollLimit; ++poll) {
        if (poll > 0) waitMicroseconds(betweenUs, 2);
        if ((readStatus() & 0x01) == 0) return;
    }
    std::printf("Exceeded maximum wait time to program a single page");
}

void spiWaitReadyStream() {
    waitRefreshToggles(1);
    spiSelect();
    spiSendByte(kStreamStatus);
    bool ready = false;
    for (uint32_t read = 0; read < kSpiPollLimit && !ready; ++read) {
        waitRefreshToggles(1);
        ready = (spiReadByte() & 0x01) != 0;
    }
    spiDeselect();
    if (!ready) std::printf("Exceeded maximum wait time to program a single page");
}
