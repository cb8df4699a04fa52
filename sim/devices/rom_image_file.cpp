#include "sim/devices/rom_image_file.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace sim {

std::vector<uint8_t> loadRomImage(const std::filesystem::path& file, size_t size) {
    std::vector<uint8_t> contents(size, 0xFF);
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return contents;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    in.read(reinterpret_cast<char*>(contents.data()), static_cast<std::streamsize>(size));
    if (in.bad())
        throw std::runtime_error("cannot read " + file.string());
    return contents;
}

void saveRomImage(const std::filesystem::path& file, const std::vector<uint8_t>& contents) {
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(contents.data()),
                  static_cast<std::streamsize>(contents.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw std::runtime_error("cannot replace " + file.string());
    }
}

}  // namespace sim
