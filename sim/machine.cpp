#include "sim/machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <cstring>
#include <cerrno>
#include <csignal>
#include <memory>
#include <thread>

#include "hw/run_signals.h"
#include "sim/pc/bar_layout.h"
#include "sim/chips/rom_image_file.h"
#include "sim/chips/plain_card.h"

namespace sim {

namespace {

constexpr uint64_t kDelayPortWriteNs = 1 * kUs, kClockQueryNs = 1 * kUs;
constexpr uint64_t kKeyboardNs = 10 * kUs, kInterruptNs = 1 * kUs;
constexpr uint64_t kFastForwardLimitNs = 1 * kMs;
constexpr uint32_t kShiftByte = 0x417;
// Real-mode vectors at power-up: the BIOS's dummy handler, the video BIOS for 10h.
constexpr uint16_t kBiosSegment = 0xF000, kDummyHandler = 0xFF53, kVideoBiosSegment = 0xC000;
constexpr uint32_t kResetVector = 0xFFFF0000u;  // FFFF:0000
// An image not written back: the flash did not persist, whatever the
// program said, and a script must not take the run for a success.
constexpr int kExitImageNotSaved = 123;

uint64_t wallNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// A part of the machine that holds references to its neighbours, built again in place.
template <typename Part, typename... Arguments>
void buildAgain(Part& part, Arguments&&... arguments) {
    std::destroy_at(&part);
    std::construct_at(&part, std::forward<Arguments>(arguments)...);
}

}  // namespace

std::unique_ptr<CardDevice> makeCardDevice(const CardDescription& card, VirtualClock& clock,
                                           std::function<void()> onBusWrite) {
    switch (card.kind) {
    case ChipKind::Ati: return makeAtiChip(card.ati, clock, std::move(onBusWrite));
    case ChipKind::Nv: return makeNvChip(card.nv, clock, std::move(onBusWrite));
    case ChipKind::Plain: break;
    }
    return std::make_unique<PlainCard>();
}

Machine::Machine(const MachineDescription& description, MachineOptions options)
    : description_(description),
      options_(std::move(options)),
      wallStartNs_(wallNs()),
      dpmi_(map_.firstPageUsers()),
      pciBios_(pci_),
      speaker_(trace_, clock_),
      ports_(pci_, map_, speaker_, clock_, [this] { restart(); }),
      keyboard_(trace_, clock_, options_.keys),
      video_(map_.firstPageUsers(), trace_, clock_, options_.console) {
    if (!options_.traceFile.empty() && !trace_.open(options_.traceFile))
        throw std::runtime_error("cannot write the trace file " + options_.traceFile.string() + ": " +
                                 std::strerror(errno));
    build();
    catchTerminationSignals();
}

Machine::~Machine() {
    releaseTerminationSignals();
    if (theCurrentMachine == this) theCurrentMachine = nullptr;
}

std::unique_ptr<CardDevice> Machine::buildCard(size_t i) {
    CardFactory factory = options_.cardFactory ? options_.cardFactory : CardFactory(makeCardDevice);
    // Only a power cut or a signal needs the writes counted: the count costs a call
    // for every byte a part sees.
    std::function<void()> onBusWrite;
    if (description_.cards[i].powerCut != 0 || description_.cards[i].signalAfter != 0)
        onBusWrite = [this, i] { noteBusWrite(i); };
    std::unique_ptr<CardDevice> card = factory(description_.cards[i], clock_, std::move(onBusWrite));
    card->keepAccessLogs(options_.accessLogs);
    return card;
}

void Machine::build() {
    for (size_t i = 0; i < description_.cards.size(); ++i) cards_.push_back(buildCard(i));
    wire();
}

void Machine::wire() {
    std::vector<CardRanges> ranges;
    busWrites_.assign(description_.cards.size(), 0);
    for (const auto& card : cards_) {
        CardRanges shape;
        for (int bar = 0; bar < 6; ++bar) shape.bars[bar] = card->barShape(bar);
        shape.romSize = card->romSize();
        ranges.push_back(shape);
    }
    std::vector<CardAddresses> addresses = layOutBars(description_, ranges);
    for (size_t i = 0; i < description_.cards.size(); ++i) {
        const CardDescription& card = description_.cards[i];
        bool multiFunction = std::any_of(description_.cards.begin(), description_.cards.end(), [&](const auto& other) {
            return other.at.bus == card.at.bus && other.at.device == card.at.device &&
                   other.at.function != card.at.function;
        });
        pci_.add(card.at.bus, card.at.devfn(), ConfigSpace(card, ranges[i], addresses[i], multiFunction), i);
    }
    std::vector<PhysicalMap::Slot> slots;
    for (const auto& [location, function] : pci_.functions())
        slots.push_back({&function.config, cards_[function.card].get()});
    map_.setSlots(std::move(slots));

    for (int n = 0; n < 256; ++n) dpmi_.setRealModeVector(static_cast<uint8_t>(n), kBiosSegment, kDummyHandler);
    dpmi_.setRealModeVector(0x10, kVideoBiosSegment, 0x0000);
    VideoBios::initialiseDataArea(map_.firstPageUsers());
    map_.firstPageUsers()[kShiftByte] |= description_.keyboardLocks;
    keyboard_.setLocksAtPowerUp(description_.keyboardLocks);
}

void Machine::reset() {
    // The map and the bus point at the cards: they go first.
    map_.powerUp();
    pci_ = PciBus{};
    clock_ = VirtualClock{};
    wallStartNs_ = wallNs();
    trace_.restart();
    buildAgain(dpmi_, map_.firstPageUsers());
    buildAgain(speaker_, trace_, clock_);
    buildAgain(ports_, pci_, map_, speaker_, clock_, [this] { restart(); });
    buildAgain(keyboard_, trace_, clock_, options_.keys);
    buildAgain(video_, map_.firstPageUsers(), trace_, clock_, options_.console);
    repeated_ = RepeatedRead{};
    stream_ = ReadStream{};
    ended_ = false;
    theEndingSignal = 0;  // the last run's end
    // Each card powers up in place, its arrays kept, or is built anew.
    for (size_t i = 0; i < cards_.size(); ++i)
        if (!cards_[i]->powerUp()) cards_[i] = buildCard(i);
    wire();
}

std::unique_ptr<Machine> Machine::fromFile(const std::filesystem::path& file, MachineOptions options) {
    return std::make_unique<Machine>(loadMachineFile(file), std::move(options));
}

std::unique_ptr<Machine> Machine::fromText(std::string_view toml, const std::filesystem::path& baseFolder,
                                           MachineOptions options) {
    return std::make_unique<Machine>(parseMachineText(toml, baseFolder), std::move(options));
}

CardDevice* Machine::cardAt(uint8_t bus, uint8_t devfn) {
    PciBus::Function* function = pci_.find(bus, devfn);
    // The function carries the index build() gave to pci_.add(), which is also the card's place in
    // cards_.
    return function ? cards_[function->card].get() : nullptr;
}

// --- time ---

void Machine::followWallClock() { clock_.advanceTo(wallNs() - wallStartNs_); }

// Moves to the nearest of the candidate moments. With a card event 300 us ahead and no port toggle
// asked for, the clock moves 300 us; with nothing nearer it moves the full 1 ms.
void Machine::fastForward(bool refreshPort) {
    if (options_.realtime) return;
    uint64_t target = clock_.nowNs() + kFastForwardLimitNs;
    if (refreshPort) target = std::min(target, ports_.nextRefreshToggle());
    for (const auto& card : cards_) target = std::min(target, card->nextEventNs());
    clock_.advanceTo(target);
}

uint32_t Machine::clockMs() {
    startCall();
    // The cast keeps the low 32 bits, so the count starts again from 0 after 2^32 ms, about 49.7
    // days.
    auto ms = static_cast<uint32_t>(clock_.nowNs() / kMs);
    spend(kClockQueryNs);
    return ms;
}

void Machine::delayMs(uint32_t milliseconds) {
    if (options_.realtime) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        // A sleep may last longer than asked; the clock takes the time that really passed.
        startCall();
    } else {
        clock_.advanceNs(milliseconds * kMs);
    }
}

// --- ports and memory ---

uint32_t Machine::in(uint16_t port, int bytes) {
    startCall();
    uint32_t value = ports_.read(port, bytes);
    spend(kAccessNs);
    // The cost is already spent, so the skip starts after this access. The caller still gets the
    // value read before the skip, and sees a change at its next read.
    if (repeated_.read(RepeatedRead::Space::Port, port, bytes, value)) fastForward(port == kRefreshPort);
    return value;
}

void Machine::out(uint16_t port, int bytes, uint32_t value) {
    startCall();
    bool changed = ports_.write(port, bytes, value);
    spend(port == kDelayPort ? kDelayPortWriteNs : kAccessNs);
    if (changed) repeated_.interrupt();
}

void Machine::pageFault(uint32_t linear) {
    char message[80];
    std::snprintf(message, sizeof message, "tarnvel-sim: page fault at linear address 0x%08X", linear);
    fault(message);
}

uint32_t Machine::readLinear(uint32_t linear, int bytes) {
    if (uint8_t byte; bytes == 1 && readStreamedByte(linear, byte)) return byte;
    startCall();
    const uint32_t physical = translate(linear);
    const uint32_t value = bytes == 1 ? readCardByte(linear, physical) : readWide(linear, physical, bytes);
    spend(kAccessNs);
    if (repeated_.read(RepeatedRead::Space::Memory, physical, bytes, value) && memoryMayChangeByItself(physical))
        fastForward(false);
    return value;
}

uint32_t Machine::readCardByte(uint32_t linear, uint32_t physical) {
    const uint32_t value = map_.readMemory(physical, 1);
    if (physical < kRamSize || options_.realtime || options_.byteByByte) return value;
    // The reads after this one may be streamed: over the part of the card's
    // range that the mapping of `linear` shows.
    const PhysicalMap::Target target = map_.decodeMemory(physical);
    if (!target.device) return value;
    const StreamedReads reads = target.device->streamedReads(target.index);
    if (reads.bytes == nullptr || reads.watched[0] == nullptr || reads.watched[1] == nullptr) return value;
    const std::optional<DpmiHost::MappedRange> mapping = dpmi_.mappingAt(linear);
    if (!mapping) return value;
    const uint64_t rangeStart = uint64_t(physical) - target.offset, rangeEnd = uint64_t(physical) + target.remaining;
    const uint64_t start = std::max<uint64_t>(rangeStart, mapping->physical);
    const uint64_t end = std::min<uint64_t>(rangeEnd, uint64_t(mapping->physical) + mapping->size);
    stream_ = {.linear = static_cast<uint32_t>(mapping->linear + (start - mapping->physical)),
               .size = static_cast<uint32_t>(end - start),
               .physical = static_cast<uint32_t>(start),
               .cardOffset = static_cast<uint32_t>(start - rangeStart),
               .mappingChanges = dpmi_.mappingChanges(),
               .generation = ConfigSpace::generation(),
               .reads = reads,
               .seen = {*reads.watched[0], *reads.watched[1]}};
    return value;
}

uint32_t Machine::readWide(uint32_t linear, uint32_t physical, int bytes) {
    if (translate(linear + bytes - 1) == physical + bytes - 1) return map_.readMemory(physical, bytes);
    // Across the end of a mapping: byte by byte, each where it maps.
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= map_.readMemory(translate(linear + i), 1) << (8 * i);
    return value;
}

bool Machine::memoryMayChangeByItself(uint32_t physical) const {
    PhysicalMap::Target target = map_.decodeMemory(physical);
    // An address that decodes to no device counts as able to change, so a repeated read there also
    // moves the clock on.
    return target.device == nullptr || target.device->readMayChangeByItself(target.index, target.offset);
}

void Machine::writeLinear(uint32_t linear, int bytes, uint32_t value) {
    startCall();
    uint32_t physical = translate(linear);
    bool changed = false;
    if (bytes == 1 || translate(linear + bytes - 1) == physical + bytes - 1) {
        changed = map_.writeMemory(physical, bytes, value);
    } else {
        // Lowest byte first: 0x11223344 goes out as 0x44, 0x33, 0x22, 0x11. The |= still performs
        // each write after an earlier one has reported a change.
        for (int i = 0; i < bytes; ++i) changed |= map_.writeMemory(translate(linear + i), 1, (value >> (8 * i)) & 0xFF);
    }
    spend(kAccessNs);
    if (changed) repeated_.interrupt();
}

void Machine::readBlock(uint32_t linear, void* destination, uint32_t length) {
    // A walk through memory: each byte is one access at its own cost, routed
    // at the moment it happens; a walk is never taken for a busy wait. Where
    // the bytes ahead lie in one card range that gives them alike however
    // they are read, the card gives them at once, at the same cost.
    auto* bytes = static_cast<uint8_t*>(destination);
    uint32_t i = 0;
    bool atOnce = !options_.realtime && !options_.byteByByte;  // until a range must be read byte by byte
    while (i < length) {
        if (atOnce) {
            const uint32_t physical = translate(linear + i);
            const uint32_t run = std::min(length - i, dpmi_.consecutiveBytes(linear + i));
            const uint32_t read = map_.readSpan(physical, bytes + i, run, clock_, kAccessNs);
            i += read;
            atOnce = read != 0;
            continue;
        }
        startCall();
        bytes[i] = static_cast<uint8_t>(map_.readMemory(translate(linear + i), 1));
        spend(kAccessNs);
        ++i;
    }
    repeated_.interrupt();
}

void Machine::writeBlock(uint32_t linear, const void* source, uint32_t length) {
    // Each byte one write at its own cost, as writeLinear makes it; where the
    // bytes ahead lie in one card range that takes them alike however they
    // are written (a burst the serial controller gathers), the card takes
    // them at once, at the same cost.
    const auto* bytes = static_cast<const uint8_t*>(source);
    uint32_t i = 0;
    bool atOnce = !options_.realtime && !options_.byteByByte;  // until a range must be written byte by byte
    while (i < length) {
        if (atOnce) {
            startCall();
            const uint32_t physical = translate(linear + i);
            const uint32_t run = std::min(length - i, dpmi_.consecutiveBytes(linear + i));
            const uint32_t written = map_.writeSpan(physical, bytes + i, run, clock_, kAccessNs);
            if (written != 0) {
                // Every byte reached the card: a write that counts as a change.
                repeated_.interrupt();
                i += written;
                continue;
            }
            atOnce = false;
        }
        writeLinear(linear + i, 1, bytes[i]);
        ++i;
    }
}

// --- BIOS, DPMI, keyboard ---

void Machine::intCall(uint8_t n, platform::Registers& regs) {
    startCall();
    repeated_.interrupt();
    // Charged before the service runs, so the service sees the clock with the cost included.
    spend(kInterruptNs);
    switch (n) {
    case 0x1A:
        pciBios_.call(regs);
        break;
    case 0x31:
        dpmi_.call(regs);
        break;
    case 0x10:
        // A program that points vector 10h at FFFF:0000 and then calls it restarts the machine.
        // restart() does not return, so the video BIOS is not reached.
        if (dpmi_.realModeVector(0x10) == kResetVector) restart();
        video_.call(regs);
        break;
    default:
        regs.carry = true;  // no handler of this machine's
        break;
    }
}

bool Machine::keyAvailable() {
    startCall();
    repeated_.interrupt();
    bool available = keyboard_.poll(map_.firstPageUsers()[kShiftByte]);
    spend(kKeyboardNs);
    return available;
}

int Machine::readKey() {
    startCall();
    repeated_.interrupt();
    std::optional<uint8_t> key = keyboard_.read();
    if (!key && endingSignal() != 0) endBySignal(endingSignal());  // the wait was cut short by it
    if (!key) end(kExitNoMoreKeys, "tarnvel-sim: no more keys on stdin");
    trace_.event(clock_.nowNs(), "key", "\"key\":" + Trace::jsonChar(*key));
    spend(kKeyboardNs);
    return *key;
}

// --- ends ---

void Machine::noteBusWrite(size_t index) {
    uint64_t count = ++busWrites_[index];
    const CardDescription& card = description_.cards[index];
    if (card.powerCut != 0 && count == card.powerCut && !ended_) powerCut();
    if (card.signalAfter != 0 && count == card.signalAfter && !ended_) raiseFaultSignal(card.faultSignal);
}

// The signal as another process would send it: to this process, handled
// as it arrives. One that ends the run ends it at this very write unless
// the program holds it; SIGKILL, which no process can catch, is played
// here: the parts are written back as the kill leaves them.
void Machine::raiseFaultSignal(int signal) {
    trace_.event(clock_.nowNs(), "signal", std::string("\"signal\":\"") + signalName(signal) + "\"");
    if (signal == SIGKILL) endBySignal(SIGKILL);
    sendSignalToSelf(signal);
    if (endingSignal() != 0) endBySignal(endingSignal());
}

void Machine::restart() {
    trace_.event(clock_.nowNs(), "restart");
    end(0, "tarnvel-sim: machine restarted");
}

void Machine::powerCut() {
    trace_.event(clock_.nowNs(), "power_cut");
    end(kExitPowerCut, "tarnvel-sim: power cut");
}

void Machine::fault(const std::string& message) { end(kExitFault, message.c_str()); }

void Machine::holdSignals(void (*arrived)(int signal)) { holdTerminationSignals(arrived); }

int Machine::releaseSignals() { return releaseHeldSignals(); }

void Machine::actOnSignal(int signal) {
    if (signal != SIGTSTP) endBySignal(signal);
    std::fflush(stdout);
    // The stop itself, as the terminal's Ctrl-Z; a test process goes on.
    if (!options_.throwOnExit) raise(SIGTSTP);
}

void Machine::endBySignal(int signal) {
    int status = finish(128 + signal, nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    if (options_.throwOnExit) throw ProgramExit{status};
    // A write-back that failed says so in the status instead (123).
    if (status == 128 + signal) endByDefaultAction(signal);
    std::_Exit(status);
}

void Machine::end(int status, const char* message) {
    status = finish(status, message);
    std::fflush(stdout);
    std::fflush(stderr);
    if (options_.throwOnExit) throw ProgramExit{status};
    std::exit(status);
}

int Machine::finish(int status, const char* message) {
    if (!ended_) {
        ended_ = true;
        speaker_.finish();
        std::fflush(stdout);
        unsigned failedBefore = romImageSaveFailures();
        for (auto& card : cards_)
            if (card->imageChanged()) card->saveImage();
        if (romImageSaveFailures() != failedBefore) status = kExitImageNotSaved;
        if (message) std::fprintf(stderr, "%s\n", message);
        trace_.event(clock_.nowNs(), "exit", "\"status\":" + std::to_string(status));
        keyboard_.restoreTerminal();
    }
    return status;
}


}  // namespace sim
