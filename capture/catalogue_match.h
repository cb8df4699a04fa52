// Naming a captured part as the simulator's catalogue names it. A part the
// catalogue lacks becomes the catalogue part that, with the captured maker
// and device bytes as its ID override, answers the ID commands as the real
// part did; the choice carries a comment for the machine file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct PartChoice {
    std::string name;  // a catalogue name
    uint32_t size = 0;
    std::optional<std::pair<uint8_t, uint8_t>> idOverride;  // maker, device
    std::string comment;                                    // empty for a catalogue part
};

// A parallel part by its JEDEC ID. pageWrite and size say what the chip
// definitions know of an unknown ID (the segment length, the size); size 0:
// not known, the size seen in the window is taken.
PartChoice chooseParallelPart(uint8_t maker, uint8_t device, bool pageWrite, uint32_t size);

// What a serial part answered to one ID frame: the opcode and the bytes sent
// after it (an address), then the response bytes clocked in with 00h.
struct SerialAnswer {
    uint8_t opcode;
    std::vector<uint8_t> sent;
    std::vector<uint8_t> bytes;
};
using SerialAnswers = std::vector<SerialAnswer>;

// How the frames reach the part: a controller shifting whole bytes, or
// lines driven bit by bit and sampled before each rising clock edge.
enum class SerialBus { Bytes, Bits };

// What a catalogue part (with an optional ID override) answers to the same frames.
SerialAnswers catalogueAnswers(const std::string& name, std::optional<std::pair<uint8_t, uint8_t>> id,
                               const SerialAnswers& asked, SerialBus bus);

// The serial part whose answers equal these; windowSize breaks ties between
// parts that share an ID (the size the window repeats at). Unknown answers
// take the override path; std::nullopt when no catalogue part can answer so.
std::optional<PartChoice> chooseSerialPart(const SerialAnswers& answers, uint32_t windowSize, SerialBus bus);

// The block-protect bits of a catalogue serial part's status (0: none).
uint8_t blockProtectMask(const std::string& name);

// The size at which a 128 KB window copy repeats: 64 KB when its halves are
// equal, else 128 KB. A shorter copy (all a smaller ROM BAR decodes) is its
// own size.
uint32_t repeatSize(const std::vector<uint8_t>& window);
