// The flash command on a parallel ROM, the write: the card prepared for
// writing, the flash part identified, the write sized (HDCP rule), skipped
// when the ROM already holds the image, programmed, the lock tested, the
// new ROM's checksum checked and every byte verified.
#include <cstdio>
#include <cstring>

#include "core/run_options.h"
#include "ati/adapter/adapter_table.h"
#include "ati/flash/parallel/flash_mode.h"
#include "ati/flash/parallel/parallel_flash.h"
#include "ati/flash/parallel/parallel_program.h"
#include "ati/adapter/rom_type.h"
#include "ati/image/card_rom.h"
#include "ati/commands/flash_bell.h"
#include "ati/commands/flash_parallel_write.h"
#include "ati/adapter/hdcp_area.h"
#include "ati/commands/hdcp_keep.h"
#include "hw/platform.h"
#include "hw/progress_line.h"

namespace {

constexpr uint32_t k64K = 0x10000;
constexpr uint32_t k128K = 0x20000;
constexpr uint32_t kLockTestSettleMs = 300;

// The write size S for the part found, or false after the HDCP refusal.
// hdcpLimited: S is the HDCP limit, so the part's bytes above it are kept.
bool sizeWrite(ParallelFlashJob& job, unsigned romType, uint16_t romId, uint32_t& size, bool& hdcpLimited) {
    bool hdcp = isHdcpChip(ChipId.deviceId);
    uint32_t& length = job.length;
    size = findRomSize(romId);
    hdcpLimited = false;
    if (job.mode == kAnyRomMode && hdcp && romTypeNames[romType & 0x0F] == kParallelName) {
        if (length > k64K && !runOptions.overrideChecks) {
            std::printf("File too large, can't write to HDCP area!\n");
            return false;
        }
        size = length = kHdcpLimit64K;
        hdcpLimited = true;
    } else if (job.mode == kAnyRomMode) {
        if (size > k128K) size = k128K;
        if (length > k64K) size = k128K;
    } else if (hdcp) {
        if (length > kHdcpLimit64K && !runOptions.overrideChecks) {
            std::printf("File too large, can't write to HDCP area!\n");
            return false;
        }
        size = kHdcpLimit64K;
        hdcpLimited = true;
    } else if (size > k64K) {
        size = k64K;
    }
    // A part the table does not hold is never written, whatever size the
    // rules above would give it.
    if (findRomSize(romId) == 0) size = 0;
    return true;
}

// "-pm" writes 128 KB above a 64 KB image whatever the part's size, and the
// HDCP limit is not the part's size either: on a smaller part the write is
// cut to the part when all that lies beyond it is FFh padding. Real content
// there would be lost: false, the image is too large.
bool fitWriteToPart(ParallelFlashJob& job, uint16_t romId, uint32_t& size) {
    uint32_t partSize = findRomSize(romId);
    if (partSize == 0 || size <= partSize) return true;
    const uint8_t* image = job.image.bytes.get();
    for (uint32_t i = partSize; i < job.length; ++i)
        if (image[i] != 0xFF) return false;
    size = partSize;
    if (job.length > size) job.length = size;
    return true;
}

struct WriteOutcome {
    bool alreadyProgrammed = false;
    uint32_t status = 0;
    int locked = 0;
    uint32_t verified = 0;
    int romCheck = 0;
    KeptArea kept;
    bool keptRestored = true;
};

// The signal hold starts with the first erase or program command.
void program(ParallelFlashJob& job, uint16_t romId, uint32_t size, bool hdcpLimited, WriteOutcome& out) {
    const RomWindow window = job.access.window;
    uint8_t* image = job.image.bytes.get();
    if (size > job.length) std::memset(image + job.length, 0xFF, size - job.length);
    if (countEqualWindowBytes(window, image, size) == size) {
        out.alreadyProgrammed = true;
        return;
    }
    uint32_t partEnd = findRomSize(romId) < kRomWindowSize ? findRomSize(romId) : kRomWindowSize;
    if (hdcpLimited) out.kept = keepArea(window, size, partEnd, job.romCopy.bytes.get());

    job.access.holdSignals();
    out.status = programParallelFlash(window, image, size, romId, job.mode, 0);
    tracePrint("nw:%x len:%x size:%x\n", out.status, job.length, size);
    // Put back what the erase took, even when programming failed: the BIOS
    // can be written again from its file, the card's HDCP data cannot.
    out.keptRestored = restoreKeptArea(window, image, romId, job.mode, out.kept);
    if ((out.status >> 24) != 0) return;

    showProgressLine("Testing the write lock", 0, 0);
    platform::delayMs(kLockTestSettleMs);
    out.locked = testParallelLock(window, job.length, romId, job.mode).locked;
    platform::delayMs(kLockTestSettleMs);
    job.access.runWriteDisable();
    out.verified = verifyWindowBytes(window, image, size);
    if (job.mode == kChecksumMode) {
        platform::readBlock(window, job.romCopy.bytes.get(), kRomWindowSize);
        out.romCheck = checkImage(job.romCopy.bytes.get(), kRomWindowSize);
    }
}

// True when the kept bytes are back; else says so.
bool reportKeptArea(const WriteOutcome& out) {
    if (out.keptRestored) return true;
    std::printf("HDCP area restore error: %d of %d bytes verified\n", int(out.kept.verified), int(out.kept.size()));
    return false;
}


// What a write that ran left: the written count, the kept HDCP area, the
// lock, the new ROM's checksum and the verify.
int reportWrittenRom(const ParallelFlashJob& job, uint32_t size, const WriteOutcome& out) {
    const char* restartText = job.restartText;
    if (isHdcpChip(ChipId.deviceId))
        std::printf("%d of %d bytes written (top 1k HDCP ROM area skipped)\n", int(out.status), int(size));
    else
        std::printf("%d of %d bytes written\n", int(out.status), int(size));
    if (!reportKeptArea(out)) {
        ringBell(restartText);
        return 1;
    }
    if (out.locked == 0) {
        std::printf("Flash ROM is unlocked.\n");
        // The test's plain writes could not all be put back: say that the
        // ROM no longer holds the image.
        if (out.verified != size) std::printf("Verify Error: %d of %d bytes verified\n", int(out.verified), int(size));
        ringBell(restartText);
        return 1;
    }
    std::printf("Flash ROM is locked.\n");
    if (job.mode == kChecksumMode && !runOptions.overrideChecks) {
        if (out.romCheck != 0) {
            std::printf("Flash ROM checksum error.\n");
            ringBell(restartText);
            return 1;
        }
        std::printf("Flash ROM checksum OK.\n");
    }
    if (out.verified != size) {
        std::printf("Verify Error: %d of %d bytes verified\n", int(out.verified), int(size));
        ringBell(restartText);
        return 1;
    }
    std::printf("%d of %d bytes verified.\n", int(out.verified), int(size));
    return 0;
}

// The outcome of the write on the console; the command's result. The
// restart after a success is the caller's, once the hold has ended.
int reportWrite(const ParallelFlashJob& job, uint16_t romId, uint32_t size, bool tooLarge, const WriteOutcome& out) {
    const char* restartText = job.restartText;
    if (size == 0) {
        std::printf("Flash type unknown.1\n");
        ringBell(restartText);
        return 1;
    }
    const char* name = findRomName(romId);
    std::printf("Flash type = %04X, %s\n", romId, name != nullptr ? name : "");
    if (tooLarge) {
        std::printf("File too large.\n");
        return 1;
    }
    if (out.alreadyProgrammed) {
        std::printf("Rom already programmed.\n");
        return 2;
    }
    if ((out.status >> 24) != 0) {
        std::printf("Write Error %02X: %d of %d bytes written\n", out.status >> 24, int(out.status & 0xFFFFFF),
                    int(size));
        reportKeptArea(out);
        ringBell(restartText);
        return 1;
    }
    return reportWrittenRom(job, size, out);
}

// The card prepared for writing and the part identified; false after the
// refusal of an inverted ROM outside "-pi".
bool identifyPart(ParallelFlashJob& job, unsigned& romType, uint16_t& romId) {
    CardAccess& access = job.access;
    access.runWriteEnable();
    setRomLineMap(0);
    access.allowRomWrites(true);
    romType = romTypeOf(access.regs);
    identifyChip(access.bus, access.devfn);
    tracePrint("%X, (major: %X, minor: %X), prvid = %02X\n", ChipId.deviceId, ChipId.revMajor, ChipId.revMinor,
               ChipId.strap);

    if (isInvertedParallelRom(ChipId, romType)) {
        std::printf("R200 Parallel ROM: TVO/DVO inverted.\n");
        if (job.mode != kInvertedMode) {
            std::printf("Use '-pi' option to write inverted BIOS image.\n");
            return false;
        }
    }
    romId = identifyParallelFlash(access.window, ChipId, romType).romId;
    return true;
}

}  // namespace

bool segmentsFitWindow(const RomDef& rom) {
    if (rom.pageSize == 0) return true;  // byte programming
    if (rom.pageSize > kRomWindowSize) return false;
    // The lock test and the HDCP restore program the whole part, so every
    // segment up to the part's end (or the window's) is written.
    uint64_t reach = rom.size < kRomWindowSize ? rom.size : kRomWindowSize;
    uint64_t segments = (reach + rom.pageSize - 1) / rom.pageSize;
    return segments * rom.pageSize <= kRomWindowSize;
}

int writeParallelRom(ParallelFlashJob& job) {
    unsigned romType = 0;
    uint16_t romId = 0;
    if (!identifyPart(job, romType, romId)) return 1;

    uint32_t size = 0;
    bool hdcpLimited = false;
    if (!sizeWrite(job, romType, romId, size, hdcpLimited)) return 1;

    // A segment reaching past the window would be written into whatever the
    // mapping has behind it: refused before the part is touched.
    const RomDef* rom = findRomDef(romId);
    if (size != 0 && rom != nullptr && !segmentsFitWindow(*rom)) {
        std::printf("Page size %u of %s in vevederu.cfg does not fit the ROM window.\n", unsigned(rom->pageSize),
                    rom->name);
        job.access.runWriteDisable();
        return 1;
    }
    bool tooLarge = job.length > size || !fitWriteToPart(job, romId, size);

    // The signal hold, from the first erase or program command, lasts until
    // the part is write-disabled, the card released and the outcome printed.
    WriteOutcome out;
    if (!tooLarge) program(job, romId, size, hdcpLimited, out);
    eraseProgressLine();
    job.access.runWriteDisable();
    job.access.release();
    int result = reportWrite(job, romId, size, tooLarge, out);
    if (result == 0) job.access.flashVerified();
    return result;
}
