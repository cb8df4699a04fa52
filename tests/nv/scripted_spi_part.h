// An SPI part that answers the identification commands with bytes a test
// chooses, for codes no catalogue part sends: after the opcode of 15h, and
// after the opcode and three address bytes of ABh and 90h (by the low
// address byte for 90h). Bit level only, SPI mode 0; every other byte is FFh.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/flash/flash_part.h"

class ScriptedSpiPart : public sim::SpiFlash {
public:
    using Answer = std::vector<uint8_t>;
    ScriptedSpiPart(Answer id15, Answer idAB, Answer id90Low0, Answer id90Low1)
        : contents_(64 * 1024, 0xFF) {
        answers_[{0x15, -1}] = std::move(id15);
        answers_[{0xAB, -1}] = std::move(idAB);
        answers_[{0x90, 0}] = std::move(id90Low0);
        answers_[{0x90, 1}] = std::move(id90Low1);
    }

    const std::string& name() const override { return name_; }
    std::vector<uint8_t>& contents() override { return contents_; }
    uint64_t nextEventNs() const override { return sim::kNever; }

    void select() override {
        selected_ = true;
        frame_.clear();
        bits_ = 0;
        out_ = 0xFF;
    }
    void deselect() override {
        if (selected_) frames.push_back(frame_);
        selected_ = false;
    }
    uint8_t transfer(uint8_t) override { return 0xFF; }
    void clockBit(bool mosi) override {
        if (!selected_) return;
        in_ = static_cast<uint8_t>((in_ << 1) | (mosi ? 1 : 0));
        if (++bits_ < 8) return;
        bits_ = 0;
        frame_.push_back(in_);
        out_ = answerByte();
    }
    bool outputBit() const override { return (out_ >> (7 - bits_)) & 1; }

    std::vector<std::vector<uint8_t>> frames;  // the bytes sent in each selection

private:
    uint8_t answerByte() const {
        const uint8_t opcode = frame_[0];
        const bool addressed = opcode != 0x15;
        const size_t header = addressed ? 4 : 1;
        if (frame_.size() < header) return 0xFF;
        const int low = opcode == 0x90 ? frame_[3] : -1;
        auto found = answers_.find({opcode, low});
        const size_t index = frame_.size() - header;
        if (found == answers_.end() || index >= found->second.size()) return 0xFF;
        return found->second[index];
    }

    std::string name_ = "scripted spi";
    std::vector<uint8_t> contents_;
    std::map<std::pair<uint8_t, int>, Answer> answers_;
    bool selected_ = false;
    std::vector<uint8_t> frame_;
    int bits_ = 0;
    uint8_t in_ = 0, out_ = 0xFF;
};
