/*
 * Turns what a captured chip answered to ID commands into a catalogue part. A parallel chip is
 * looked up by maker and device in two tables, and an ID in neither takes the closest row by size
 * and maker. A serial chip is matched by replay: a candidate is simulated, sent the same frames
 * and kept only if its answers equal the captured ones, first with its own ID, then with IDs built
 * from the captured bytes. The bus argument must match how the real frames were sent, because it
 * changes what the part receives while it answers.
 */
#include "capture/catalogue_match.h"

#include <cstdio>
#include <set>

#include "sim/flash/catalogue.h"
#include "sim/flash/part_tables.h"

namespace {

constexpr uint32_t kMatchedWindowSize = 128 * 1024;

std::string hexByte(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

template <typename Row>
const Row* parallelRowWithId(std::span<const Row> rows, uint8_t maker, uint8_t device) {
    for (const Row& row : rows)
        if (row.maker == maker && row.device == device) return &row;
    return nullptr;
}

// Among rows of this size, the first of the same maker, else the first of
// that size, else the first row.
template <typename Row>
const Row* closestParallelRow(std::span<const Row> rows, uint8_t maker, uint32_t size) {
    const Row* first = nullptr;
    for (const Row& row : rows) {
        if (row.size != size) continue;
        if (row.maker == maker) return &row;
        if (first == nullptr) first = &row;
    }
    // With no row of the size, a row of another size comes back, so callers take row->size and not
    // the size they asked for. The table must not be empty.
    return first != nullptr ? first : &rows.front();
}

}  // namespace

PartChoice chooseParallelPart(uint8_t maker, uint8_t device, bool pageWrite, uint32_t size) {
    if (const auto* row = parallelRowWithId(sim::jedecParts(), maker, device))
        return {std::string(row->name), row->size, std::nullopt, ""};
    if (const auto* row = parallelRowWithId(sim::pageEepromParts(), maker, device))
        return {std::string(row->name), row->size, std::nullopt, ""};
    // Only 64 KB and 128 KB are searched: 0 for an unknown size and 32 KB from a short window both
    // become 128 KB.
    if (size != 64 * 1024) size = kMatchedWindowSize;
    PartChoice choice;
    std::string family;
    if (pageWrite) {
        const auto* row = closestParallelRow(sim::pageEepromParts(), maker, size);
        choice = {std::string(row->name), row->size, std::pair{maker, device}, ""};
        family = "page-write";
    } else {
        const auto* row = closestParallelRow(sim::jedecParts(), maker, size);
        choice = {std::string(row->name), row->size, std::pair{maker, device}, ""};
        family = "JEDEC flash";
    }
    choice.comment = "the part answers the ID " + hexByte(maker) + " " + hexByte(device) +
                     ", which no catalogue part has: the closest " + family + " part of " +
                     std::to_string(size / 1024) + " KB stands in, with that ID";
    return choice;
}

namespace {

// Bit by bit the data line keeps the last bit sent while response bytes
// are clocked in, as bit-banged lines do.
struct Exchange {
    sim::SpiFlash& part;
    SerialBus bus;
    bool dataLine = false;

    uint8_t send(uint8_t out) {
        if (bus == SerialBus::Bytes) return part.transfer(out);
        uint8_t in = 0;
        // Bits go out highest first, and the output is read before each clock because the clock
        // moves the part on.
        for (int bit = 7; bit >= 0; --bit) {
            in = uint8_t(in << 1 | (part.outputBit() ? 1 : 0));
            dataLine = ((out >> bit) & 1) != 0;
            part.clockBit(dataLine);
        }
        return in;
    }
    // Byte mode sends 00h, but bit mode repeats the last bit sent: after 90h 00h 00h 01h the line
    // stays high, so the part is clocked with ones.
    uint8_t receive() {
        if (bus == SerialBus::Bytes) return part.transfer(0x00);
        uint8_t in = 0;
        for (int bit = 7; bit >= 0; --bit) {
            in = uint8_t(in << 1 | (part.outputBit() ? 1 : 0));
            part.clockBit(dataLine);
        }
        return in;
    }
};

}  // namespace

// Builds a fresh part for each call, so nothing carries over between candidates, while the frames
// of one call run in order on the same part. Of the recorded bytes only their number is used, to
// read back equally many.
SerialAnswers catalogueAnswers(const std::string& name, std::optional<std::pair<uint8_t, uint8_t>> id,
                               const SerialAnswers& asked, SerialBus bus) {
    sim::VirtualClock clock;
    sim::FlashSetup setup;
    if (id) {
        setup.hasIdOverride = true;
        setup.idMaker = id->first;
        setup.idDevice = id->second;
    }
    auto part = sim::makeFlashPart(name, clock, setup);
    auto* spi = dynamic_cast<sim::SpiFlash*>(part.get());
    SerialAnswers answers;
    for (const SerialAnswer& question : asked) {
        SerialAnswer answer{question.opcode, question.sent, {}};
        if (spi != nullptr) {
            Exchange lines{*spi, bus};
            spi->select();
            lines.send(question.opcode);
            for (uint8_t byte : question.sent) lines.send(byte);
            for (size_t i = 0; i < question.bytes.size(); ++i) answer.bytes.push_back(lines.receive());
            spi->deselect();
        }
        answers.push_back(answer);
    }
    return answers;
}

namespace {

bool sameAnswers(const SerialAnswers& a, const SerialAnswers& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].opcode != b[i].opcode || a[i].sent != b[i].sent || a[i].bytes != b[i].bytes) return false;
    return true;
}

// Serial parts, those of the window's size first.
std::vector<const sim::SpiPart*> serialCandidates(uint32_t windowSize) {
    std::vector<const sim::SpiPart*> rows;
    for (const sim::SpiPart& row : sim::spiParts())
        if (row.size == windowSize) rows.push_back(&row);
    for (const sim::SpiPart& row : sim::spiParts())
        if (row.size != windowSize) rows.push_back(&row);
    return rows;
}

}  // namespace

std::optional<PartChoice> chooseSerialPart(const SerialAnswers& answers, uint32_t windowSize, SerialBus bus) {
    const std::vector<const sim::SpiPart*> candidates = serialCandidates(windowSize);
    // The first row that answers alike wins, so the window size only decides between equal
    // answers; a row of another size is still taken when none of the right size matches.
    for (const sim::SpiPart* row : candidates) {
        std::string name(row->name);
        if (sameAnswers(catalogueAnswers(name, std::nullopt, answers, bus), answers))
            return PartChoice{name, row->size, std::nullopt, ""};
    }
    // Maker and device codes stand somewhere in what the part answered. Of
    // the parts that answer alike with them, one of the window's size from
    // the same maker is closest: its command set is the likeliest to be the
    // real part's.
    std::set<uint8_t> seen;
    for (const SerialAnswer& answer : answers) seen.insert(answer.bytes.begin(), answer.bytes.end());
    // FFh is not tried as a code, as it is also what a silent line reads; if nothing else was
    // read, no override is tried.
    seen.erase(0xFF);
    std::optional<PartChoice> best;
    int bestScore = -1;
    for (const sim::SpiPart* row : candidates) {
        std::string name(row->name);
        for (uint8_t maker : seen) {
            for (uint8_t device : seen) {
                std::pair id{maker, device};
                // The right size alone (2) beats the same maker alone (1); both together give 3.
                int score = (row->size == windowSize ? 2 : 0) + (row->maker == maker ? 1 : 0);
                // Tested before the replay, since each replay simulates a whole part: ten distinct
                // bytes make 100 pairs a row. Only a higher score replaces the best, so the
                // earlier candidate keeps a tie.
                if (score <= bestScore) continue;
                if (!sameAnswers(catalogueAnswers(name, id, answers, bus), answers)) continue;
                std::string comment = "the part answers the ID " + hexByte(maker) + " " + hexByte(device) +
                                      ", which no catalogue part has: " + name +
                                      " answers the same ID commands alike and stands in, with that ID";
                best = PartChoice{name, row->size, id, comment};
                bestScore = score;
            }
        }
    }
    return best;
}

// Only a copy of exactly 128 KB is tested for equal halves: 65536 bytes followed by the same 65536
// give 64 KB. A longer copy counts as 128 KB and an empty one as 0.
uint32_t repeatSize(const std::vector<uint8_t>& window) {
    if (window.size() < kMatchedWindowSize) return uint32_t(window.size());  // a ROM BAR smaller than the window
    const size_t half = window.size() / 2;
    if (window.size() == kMatchedWindowSize && std::equal(window.begin(), window.begin() + half, window.begin() + half))
        return kMatchedWindowSize / 2;
    return kMatchedWindowSize;
}

uint8_t blockProtectMask(const std::string& name) {
    for (const sim::SpiPart& row : sim::spiParts())
        if (row.name == name) return row.bpMask;
    return 0;
}
