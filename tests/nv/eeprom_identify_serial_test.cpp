// Serial identification on codes no catalogue part sends: the 7Fh
// continuation code, the ABh signature group, the one-bit-late 90h answer.
#include <cstdio>
#include <vector>

#include "nv/eeprom/eeprom_identify.h"
#include "tests/nv/nv_machine.h"
#include "tests/nv/scripted_spi_part.h"

namespace {

// Each case boots a machine around a part with scripted answers, runs identifyEeprom, and checks
// the printed line, the stored type and the commands the part received. The commands go out in the
// order 15h, ABh, 90h at address 0 and 90h at address 1, and stop once an answer is usable, so
// commandsSent also shows which answer decided the result.
struct SerialIdCase {
    const char* what;
    ScriptedSpiPart::Answer id15, idAB, id90Low0, id90Low1;
    const char* line;
    uint8_t type;
    size_t commandsSent;  // selections of the part
};

// An answer of FFh FFh sends the search on to the next command. In the late case the bits sit one
// place too low: 5F 80 shifted left by one begins with BFh, and 24 00 with 48h, giving the pair
// BF,48.
const SerialIdCase kSerialIdCases[] = {
    {"continuation code: the next two bytes count, no second command", {0x7F, 0x7F, 0x9D, 0x7B}, {}, {}, {},
     "EEPROM man.ID,devcode (9D,7B) : PMC 3.3V Pm25LV512 Flash EEPROM\n", 13, 1},
    {"Atmel answers 15h and is asked nothing else", {0x1F, 0x60}, {}, {}, {},
     "EEPROM man.ID,devcode (1F,60) : Atmel S2.7-3.6V AT25F1024 Flash EEPROM\n", 27, 1},
    {"an ABh signature is looked up in the 20h group", {0xFF, 0xFF}, {0x05, 0x05}, {}, {},
     "EEPROM man.ID,devcode (20,05) : ST M25P05 Flash EEPROM\n", 16, 2},
    {"an SST answer to ABh keeps its maker", {0xFF, 0xFF}, {0xBF, 0x48}, {}, {},
     "EEPROM man.ID,devcode (BF,48) : SST 2.7-3.6V 25VF512 Flash EEPROM\n", 7, 2},
    {"90h one bit late", {0xFF, 0xFF}, {0xFF, 0xFF}, {0x5F, 0x80}, {0x24, 0x00},
     "EEPROM man.ID,devcode (BF,48) : SST 2.7-3.6V 25VF512 Flash EEPROM\n", 7, 4},
    {"a code pair outside the table", {0xFF, 0xFF}, {0x9D, 0x7C}, {}, {},
     "EEPROM man.ID,devcode (9D,7C) : Supported EEPROM not found.\n", 0, 2},
};

class SerialIdentify : public NvMachineTest {};

TEST_F(SerialIdentify, CodesAndTypes) {
    for (const SerialIdCase& c : kSerialIdCases) {
        SCOPED_TRACE(c.what);
        // Ownership leaves the lambda with the returned pointer, so this raw one is kept to
        // inspect the frames afterwards.
        ScriptedSpiPart* part = nullptr;
        bootWithPart(true, [&]() {
            auto made = std::make_unique<ScriptedSpiPart>(c.id15, c.idAB, c.id90Low0, c.id90Low1);
            part = made.get();
            return made;
        });
        // No case expects 0xEE, so a run that fails to store a type is caught, even where the
        // expected type is 0.
        eepromType = 0xEE;
        // Flushing before the capture keeps earlier buffered text out of it; the flush after the
        // call pushes the new line in.
        std::fflush(stdout);
        ::testing::internal::CaptureStdout();
        const bool ok = identifyEeprom();
        std::fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
        // Success is expected even for the pair outside the table, where only the text and type 0
        // tell that no part matched.
        EXPECT_TRUE(ok);
        EXPECT_EQ(eepromType, c.type);
        ASSERT_NE(part, nullptr);
        // This must stop the test on a mismatch, because the loop below uses the frame number as
        // an index into the four expected commands.
        ASSERT_EQ(part->frames.size(), c.commandsSent);
        // What the part took in, most significant bit first: each command's
        // opcode and address bytes.
        const std::vector<std::vector<uint8_t>> sent = {{0x15}, {0xAB, 0, 0, 0}, {0x90, 0, 0, 0}, {0x90, 0, 0, 1}};
        for (size_t i = 0; i < part->frames.size(); ++i) {
            const std::vector<uint8_t>& frame = part->frames[i];
            // A frame may be longer than its command, so only the leading bytes are compared; this
            // check keeps that range inside the frame.
            ASSERT_GE(frame.size(), sent[i].size());
            EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + long(sent[i].size())), sent[i]);
        }
        // The lines are handed back to the chip and the pins are off.
        EXPECT_EQ(nvReadRegister(0x1204) & 0x01, 0u);
        EXPECT_EQ(nvReadRegister(0x1850), 1u);
    }
}

}  // namespace
