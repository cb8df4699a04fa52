// The PCI functions of the machine by bus and devfn, and configuration
// mechanism #1: address port 0CF8h (double word only, bit 31 enables) and
// data ports 0CFCh..0CFFh of any width. A slot without a function reads all
// ones and ignores writes, as an unanswered configuration cycle does.
#pragma once
#include <cstdint>
#include <map>
#include <optional>

#include "sim/pc/config_space.h"

namespace sim {

class PciBus {
public:
    struct Function {
        ConfigSpace config;
        size_t card;  // index into the machine's cards
    };

    void add(uint8_t bus, uint8_t devfn, ConfigSpace config, size_t card);
    Function* find(uint8_t bus, uint8_t devfn);
    const Function* find(uint8_t bus, uint8_t devfn) const;
    // In PCI order (bus, device, function): the key is bus << 8 | devfn.
    const std::map<uint16_t, Function>& functions() const { return functions_; }

    uint32_t read(uint8_t bus, uint8_t devfn, uint8_t reg, int bytes) const;
    // True when a stored bit changed.
    bool write(uint8_t bus, uint8_t devfn, uint8_t reg, int bytes, uint32_t value);

    // Mechanism #1. A port that is not one of its own yields nothing.
    static bool isMechanismPort(uint16_t port) { return port >= 0xCF8 && port <= 0xCFF; }
    uint32_t mechanismRead(uint16_t port, int bytes) const;
    bool mechanismWrite(uint16_t port, int bytes, uint32_t value);

private:
    std::map<uint16_t, Function> functions_;
    uint32_t address_ = 0;  // 0CF8h
};

}  // namespace sim
