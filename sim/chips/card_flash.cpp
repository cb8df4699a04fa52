/*
 * Turns a card's flash settings into a working part. fitFlashPart looks the name up in the
 * catalogue, and resolveFlashSetup merges the configuration with the catalogue's defaults into the
 * setup makeFlashPart builds from. The address mapping is used only while the setup is made; the
 * bus-write callback moves on into it.
 */
#include "sim/chips/card_flash.h"

namespace sim {

FlashSetup resolveFlashSetup(const CardFlashConfig& flash, const PartSummary& summary,
                             const WindowToChip& windowToChip, std::function<void()> onBusWrite) {
    FlashSetup setup;
    setup.protectedAtPowerUp = flash.protectedFlag.value_or(summary.protectedByDefault);
    if (flash.id) {
        setup.hasIdOverride = true;
        setup.idMaker = flash.id->first;
        setup.idDevice = flash.id->second;
        setup.idContinuations = flash.idContinuations;
    }
    // The part has only the address lines its size needs; higher window bits
    // are not connected, which is also why a small part repeats in the window.
    const uint32_t addressMask = summary.size - 1;
    // With a 128 KB part and an unchanged mapping the mask is 1FFFFh, so stuck offset 2FFF0h
    // becomes address FFF0h. The mask needs a size that is a power of two.
    for (uint32_t offset : flash.stuck)
        setup.faults.stuck.push_back(windowToChip(offset) & addressMask);
    setup.faults.eraseHangs = flash.eraseHangs;
    setup.faults.busy = flash.busy;
    setup.faults.ignoreWrites = flash.ignoreWrites;
    setup.faults.unprotectedWrites = flash.unprotectedWrites;
    setup.faults.welStuck = flash.welStuck;
    setup.onBusWrite = std::move(onBusWrite);
    return setup;
}

std::unique_ptr<FlashPart> fitFlashPart(const CardFlashConfig& flash, VirtualClock& clock,
                                        const WindowToChip& windowToChip,
                                        std::function<void()> onBusWrite) {
    if (flash.part == "none")
        return nullptr;
    const PartSummary* summary = findPartSummary(flash.part);
    if (summary == nullptr)
        return nullptr;
    return makeFlashPart(flash.part, clock,
                         resolveFlashSetup(flash, *summary, windowToChip, std::move(onBusWrite)));
}

}  // namespace sim
