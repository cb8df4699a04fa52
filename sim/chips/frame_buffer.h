// Video memory behind a BAR: plain storage, zero at power-up. Pages are
// allocated on first write, so a large aperture costs only what is touched.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace sim {

class FrameBuffer {
public:
    uint8_t read(uint32_t offset) const {
        auto page = pages_.find(offset / kPageSize);
        return page == pages_.end() ? 0 : (*page->second)[offset % kPageSize];
    }
    void write(uint32_t offset, uint8_t value) {
        auto& page = pages_[offset / kPageSize];
        if (!page)
            page = std::make_unique<Page>();
        (*page)[offset % kPageSize] = value;
    }

private:
    static constexpr uint32_t kPageSize = 4096;
    using Page = std::array<uint8_t, kPageSize>;
    std::unordered_map<uint32_t, std::unique_ptr<Page>> pages_;
};

}  // namespace sim
