// Port cycles straight from the processor, once iopl(3) allowed them.
#include <sys/io.h>

#include "platform/linux/linux_platform.h"

namespace linux_platform {

namespace {

class RawPorts final : public PortBackend {
public:
    bool raisePrivilege() override { return iopl(3) == 0; }
    uint8_t inByte(uint16_t port) override { return inb(port); }
    uint16_t inWord(uint16_t port) override { return inw(port); }
    uint32_t inDword(uint16_t port) override { return inl(port); }
    // glibc's out functions take the value first.
    void outByte(uint16_t port, uint8_t value) override { outb(value, port); }
    void outWord(uint16_t port, uint16_t value) override { outw(value, port); }
    void outDword(uint16_t port, uint32_t value) override { outl(value, port); }
};

}  // namespace

PortBackend& rawPorts() {
    static RawPorts ports;
    return ports;
}

}  // namespace linux_platform
