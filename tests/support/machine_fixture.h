// In-process tests of the program, either vendor's path, on a simulated
// machine built in the test: the program's records reset, a fresh working
// directory (the program reads and writes its files in the current
// directory), the machine installed as the platform, and ends of the
// program thrown as sim::ProgramExit.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "ati/config/ati_config.h"
#include "sim/chips/ati_chip.h"
#include "sim/machine.h"
#include "tests/support/program_records.h"
#include "tests/support/scenario.h"

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramRecords();
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
    }

    void TearDown() override {
        sim::setCurrentMachine(nullptr);
        machine_.reset();
        std::filesystem::current_path(previousFolder_);
    }

    // Builds the machine from machine.toml text (paths relative to the
    // working directory) and makes it the platform. keys: what stdin holds;
    // factory: makes the cards' devices instead of the simulator's own.
    sim::Machine& boot(const std::string& toml, const std::string& keys = "", sim::CardFactory factory = {}) {
        sim::MachineOptions options;
        options.throwOnExit = true;
        options.keys = keys;
        options.accessLogs = true;
        options.cardFactory = std::move(factory);
        machine_ = sim::Machine::fromText(toml, folder_.path(), options);
        sim::setCurrentMachine(machine_.get());
        return *machine_;
    }

    // Reads vevederu.cfg text into atiConfig as the program's start does.
    void loadConfig(const std::string& text) {
        FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        ASSERT_NE(file, nullptr);
        parseAtiConfig(file);
        std::fclose(file);
    }

    sim::Machine& machine() { return *machine_; }
    sim::AtiChip& atiChip(size_t card = 0) { return dynamic_cast<sim::AtiChip&>(machine_->card(card)); }
    const scenario::Directory& folder() const { return folder_; }

    // Runs f, returning the status of the program's end it caused (or -1
    // when it returned normally).
    template <typename F>
    int exitStatusOf(F&& f) {
        try {
            f();
        } catch (const sim::ProgramExit& end) {
            return end.status;
        }
        return -1;
    }

private:
    scenario::Directory folder_;
    std::filesystem::path previousFolder_;
    std::unique_ptr<sim::Machine> machine_;
};
