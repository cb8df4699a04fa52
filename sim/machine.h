// The simulated PC: the cards on their PCI bus, the BIOS services, the DPMI
// host, the physical address map, the first megabyte of RAM, the PIT and
// speaker, port 61h, the keyboard, the video BIOS, the trace and the virtual
// clock that every platform call advances.
//
// Costs on the virtual clock: a memory or port access 0.25 us (a write to
// port EBh 1 us), a clock query 1 us, a keyboard poll or key read 10 us, a
// software interrupt 1 us; a delay advances the clock by its length. A read
// that repeats the previous one (sim/repeated_read.h) moves the clock on to
// the next moment it could change: the next port 61h toggle for port 61h, the
// earliest event the cards announce, and at most 1 ms. With `realtime` the
// clock follows the wall clock instead and delays sleep.
//
// Every end of the run (the program's exit, a restart, a power cut, the end
// of the keys, a fault, a signal) flushes stdout, saves once the image of
// every card whose flash contents the run changed, writes the trace's "exit" event and exits, or throws ProgramExit for
// tests. A signal that ends the run (sim/pc/termination_signals.h) is acted on
// at the next platform call, and the process then dies by it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hw/platform.h"
#include "sim/pc/bios_services.h"
#include "sim/chips/card.h"
#include "sim/flash/clock.h"
#include "sim/pc/dpmi_host.h"
#include "sim/pc/io_ports.h"
#include "sim/pc/keyboard.h"
#include "sim/machine_file.h"
#include "sim/pc/pci_bus.h"
#include "sim/pc/physical_map.h"
#include "sim/repeated_read.h"
#include "sim/pc/speaker.h"
#include "sim/pc/termination_signals.h"
#include "sim/pc/trace.h"
#include "sim/pc/video.h"

namespace sim {

// Thrown instead of ending the process when MachineOptions::throwOnExit is set.
struct ProgramExit {
    int status;
};

// Builds the device of one card; the default makes the chip models.
// onBusWrite is empty when nothing needs the card's bus writes counted.
using CardFactory = std::function<std::unique_ptr<CardDevice>(const CardDescription& card, VirtualClock& clock,
                                                              std::function<void()> onBusWrite)>;
std::unique_ptr<CardDevice> makeCardDevice(const CardDescription& card, VirtualClock& clock,
                                           std::function<void()> onBusWrite);

struct MachineOptions {
    bool realtime = false;
    std::filesystem::path traceFile;   // empty: no trace file (events are still kept in memory)
    std::optional<std::string> keys;   // unset: keys come from stdin
    bool throwOnExit = false;          // ends throw ProgramExit instead of exiting
    CardFactory cardFactory;           // empty: makeCardDevice
    bool accessLogs = false;           // the cards keep the access logs tests read
    bool byteByByte = false;           // every access through the card's own path (tests compare)
    std::FILE* console = stdout;       // where the video BIOS writes
};

// Statuses of the machine's own ends.
constexpr int kExitNoMoreKeys = 124, kExitPowerCut = 125, kExitFault = 126;

class Machine {
public:
    // Throws MachineFileError for a machine the cards cannot be laid out in,
    // std::runtime_error when the trace file cannot be written.
    Machine(const MachineDescription& description, MachineOptions options = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    static std::unique_ptr<Machine> fromFile(const std::filesystem::path& file, MachineOptions options = {});
    static std::unique_ptr<Machine> fromText(std::string_view toml, const std::filesystem::path& baseFolder,
                                             MachineOptions options = {});

    // Powers the machine up again as it was built: the cards as the
    // description makes them (in place where a card can, its image file read
    // again), configuration spaces,
    // RAM, DPMI mappings and vectors, ports, speaker, keyboard (its keys from
    // the start of the given text; stdin goes on where it is), the trace
    // (its file emptied), the clock at 0. The machine file is not read again.
    void reset();

    // What the machine is made of.
    VirtualClock& clock() { return clock_; }
    const MachineDescription& description() const { return description_; }
    size_t cardCount() const { return cards_.size(); }
    CardDevice& card(size_t index) { return *cards_[index]; }  // in machine file order
    CardDevice* cardAt(uint8_t bus, uint8_t devfn);
    // Counted only for a card with a power_cut or signal fault.
    uint64_t busWrites(size_t index) const { return busWrites_[index]; }
    PciBus& pci() { return pci_; }
    PhysicalMap& physicalMap() { return map_; }
    DpmiHost& dpmi() { return dpmi_; }
    RamBytes& ram() { return map_.ram(); }
    const RamBytes& ram() const { return std::as_const(map_).ram(); }
    Trace& trace() { return trace_; }
    Keyboard& keyboard() { return keyboard_; }
    bool ended() const { return ended_; }

    // The platform calls (hw/platform.h), with their costs.
    void intCall(uint8_t n, platform::Registers& regs);
    uint32_t in(uint16_t port, int bytes);
    void out(uint16_t port, int bytes, uint32_t value);
    uint32_t readLinear(uint32_t linear, int bytes);
    // readLinear(linear, 1) where the byte is a streamed read that repeats no
    // read (the flash procedures' walks through a serial ROM window): its
    // value. False, with nothing done, otherwise. Inline, and calls nothing.
    bool readStreamedByte(uint32_t linear, uint8_t& value) {
        if (endingSignal() != 0 || !stream_.holds(linear, dpmi_)) return false;
        const uint32_t offset = linear - stream_.linear;
        const uint8_t byte = stream_.reads.bytes[(stream_.cardOffset + offset) & stream_.reads.mask];
        if (!repeated_.readUnlessRepeat(RepeatedRead::Space::Memory, stream_.physical + offset, 1, byte))
            return false;
        // The read's own time and the access's at once: a run in real time streams none.
        clock_.advanceNs(stream_.reads.readNs + kAccessNs);
        value = byte;
        return true;
    }
    void writeLinear(uint32_t linear, int bytes, uint32_t value);
    void readBlock(uint32_t linear, void* destination, uint32_t length);
    void writeBlock(uint32_t linear, const void* source, uint32_t length);
    uint32_t clockMs();
    void delayMs(uint32_t milliseconds);
    bool keyAvailable();
    int readKey();
    unsigned stackPrivilege() const { return description_.privilege; }
    [[noreturn]] void exitProgram(int status) { end(status, nullptr); }
    void holdSignals(void (*arrived)(int signal));
    int releaseSignals();
    void actOnSignal(int signal);

    // The machine's own ends.
    [[noreturn]] void restart();
    [[noreturn]] void powerCut();
    [[noreturn]] void fault(const std::string& message);
    // Saves and traces as every end, then dies by the signal (status 128 +
    // its number from a shell; throws ProgramExit with that for tests).
    [[noreturn]] void endBySignal(int signal);
    // Saves, reports `message` (if any) on stderr, traces "exit", ends.
    [[noreturn]] void end(int status, const char* message);

private:
    void startCall() {
        if (endingSignal() != 0) [[unlikely]]
            endBySignal(endingSignal());
        if (options_.realtime) followWallClock();
    }
    void followWallClock();
    // Saves, reports, traces "exit"; the status the run ends with.
    int finish(int status, const char* message);
    void raiseFaultSignal(int signal);
    static constexpr uint64_t kAccessNs = 250;  // a memory or port access
    void spend(uint64_t ns) {
        if (!options_.realtime) clock_.advanceNs(ns);
    }
    void fastForward(bool refreshPort);
    bool memoryMayChangeByItself(uint32_t physical) const;
    [[gnu::noinline]] uint32_t readWide(uint32_t linear, uint32_t physical, int bytes);
    [[gnu::noinline]] uint32_t readCardByte(uint32_t linear, uint32_t physical);

    // The streamed reads (CardDevice::streamedReads) of the card range last
    // read a byte of, where one mapping shows it: linear addresses
    // [linear, linear + size), physical ones from `physical` on, the card's
    // offsets from cardOffset on.
    struct ReadStream {
        uint32_t linear = 0, size = 0;  // size 0: none
        uint32_t physical = 0, cardOffset = 0;
        uint64_t mappingChanges = 0;  // of the DPMI host, and
        uint64_t generation = 0;      // of the address decoding, it was found under
        StreamedReads reads;
        uint64_t seen[2] = {};
        bool holds(uint32_t address, const DpmiHost& dpmi) const {
            return address - linear < size && mappingChanges == dpmi.mappingChanges() &&
                   generation == ConfigSpace::generation() && *reads.watched[0] == seen[0] &&
                   *reads.watched[1] == seen[1];
        }
    };
    uint32_t translate(uint32_t linear) {
        std::optional<uint32_t> physical = dpmi_.physical(linear);
        if (!physical) pageFault(linear);
        return *physical;
    }
    [[noreturn]] void pageFault(uint32_t linear);
    void noteBusWrite(size_t index);
    std::unique_ptr<CardDevice> buildCard(size_t index);
    void build();
    // The bus, the address map and the motherboard's power-up state around the cards.
    void wire();

    MachineDescription description_;
    MachineOptions options_;
    VirtualClock clock_;
    uint64_t wallStartNs_ = 0;
    Trace trace_;
    std::vector<std::unique_ptr<CardDevice>> cards_;
    std::vector<uint64_t> busWrites_;
    PciBus pci_;
    PhysicalMap map_;
    DpmiHost dpmi_;
    PciBiosServices pciBios_;
    Speaker speaker_;
    IoPorts ports_;
    Keyboard keyboard_;
    VideoBios video_;
    RepeatedRead repeated_;
    ReadStream stream_;  // points into a card: reset() drops it
    bool ended_ = false;
};

// The machine the platform calls of hw/platform.h act on.
// Inline: every platform call asks for it.
inline Machine* theCurrentMachine = nullptr;
inline void setCurrentMachine(Machine* machine) { theCurrentMachine = machine; }
inline Machine* currentMachine() { return theCurrentMachine; }

}  // namespace sim
