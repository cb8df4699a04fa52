#include "nv/eeprom/eeprom_program.h"

#include <cstdio>

#include "nv/feedback/beeps_lights.h"
#include "nv/eeprom/eeprom_access.h"
#include "nv/eeprom/eeprom_program_steps.h"

namespace {

struct ProcedureRow {
    uint8_t type;
    NvProcedure procedure;
};

// Every EEPROM type of the identification table with its procedure; a type
// not listed (0, 21, above 30) is not written.
constexpr ProcedureRow kProcedures[] = {
    {1, NvProcedure::ParallelPage},          // SST 29EE512
    {2, NvProcedure::ParallelPage},          // SST 29LE/VE512
    {3, NvProcedure::ParallelPage},          // SST 29EE010
    {4, NvProcedure::ParallelPage},          // SST 29LE/VE010
    {5, NvProcedure::ParallelByte},          // SST 39VF512
    {6, NvProcedure::ParallelByte},          // SST 39VF010
    {7, NvProcedure::SerialAutoIncrement},   // SST 25VF512
    {8, NvProcedure::Serial45},              // SST 45LF010
    {9, NvProcedure::ParallelByte},          // SST 39SF010
    {10, NvProcedure::ParallelPageAfterErase},  // Winbond W29C011A/W29EE011
    {11, NvProcedure::ParallelByte},         // Winbond W39L010P
    {12, NvProcedure::ParallelByte},         // PMC Pm39LV010R
    {13, NvProcedure::SerialPageC7},         // PMC Pm25LV512
    {14, NvProcedure::SerialPageC7},         // PMC Pm25LV010
    {15, NvProcedure::SerialPageC7},         // TENX ICE25P05
    {16, NvProcedure::SerialPageC7},         // ST M25P05
    {17, NvProcedure::SerialPageC7},         // ST M25P10
    {18, NvProcedure::ParallelByte},         // AMIC A290011
    {19, NvProcedure::ParallelPage},         // Atmel 29C512
    {20, NvProcedure::ParallelPage},         // Atmel 29LV512
    {22, NvProcedure::ParallelByte},         // Atmel 49F/BV512
    {23, NvProcedure::ParallelByte},         // Atmel 49F001
    {24, NvProcedure::ParallelByte},         // Atmel 49F001T
    {25, NvProcedure::ParallelByte},         // Atmel 49F/LV/BV010
    {26, NvProcedure::SerialPage62},         // Atmel AT25F512
    {27, NvProcedure::SerialPage62},         // Atmel AT25F1024
    {28, NvProcedure::ParallelByte},         // AMD 29LV010
    {29, NvProcedure::ParallelByte},         // AMD 29LV001BB
    {30, NvProcedure::ParallelByte},         // AMD 29LV001BT
};

}  // namespace

NvProcedure procedureOf(uint8_t type) {
    for (const ProcedureRow& row : kProcedures)
        if (row.type == type) return row.procedure;
    return NvProcedure::None;
}

bool isSerialProcedure(NvProcedure procedure) {
    switch (procedure) {
    case NvProcedure::SerialAutoIncrement:
    case NvProcedure::Serial45:
    case NvProcedure::SerialPageC7:
    case NvProcedure::SerialPage62: return true;
    case NvProcedure::None:
    case NvProcedure::ParallelPage:
    case NvProcedure::ParallelPageAfterErase:
    case NvProcedure::ParallelByte: return false;
    }
    return false;
}

uint32_t programEeprom(uint8_t type, const uint8_t* data, uint32_t length) {
    const NvProcedure procedure = procedureOf(type);
    if (procedure == NvProcedure::None) return 0;
    if (!enablePromPins()) return 0;
    std::printf("\nThe screen will go *BLANK* for several seconds during EEPROM write.\n");
    beep(60);
    uint32_t count = 0;
    switch (procedure) {
    case NvProcedure::SerialAutoIncrement: count = programSerialAutoIncrement(data, length); break;
    case NvProcedure::Serial45: count = programSerial45(data, length); break;
    case NvProcedure::SerialPageC7: count = programSerialPages(data, length, 0xC7); break;
    case NvProcedure::SerialPage62: count = programSerialPages(data, length, 0x62); break;
    case NvProcedure::ParallelPage:
    case NvProcedure::ParallelPageAfterErase: count = programParallelPages(data, length); break;
    case NvProcedure::ParallelByte: count = programParallelBytes(data, length); break;
    case NvProcedure::None: break;
    }
    disablePromPins();
    return count;
}

bool procedureTakesLength(uint8_t type, uint32_t length) {
    // The page parts without an erase of their own find this out before
    // they write anything; this one would first lose its old contents.
    if (procedureOf(type) == NvProcedure::ParallelPageAfterErase && length % kNvPageSize != 0) {
        std::printf("ERROR! Call to program a buffer NOT on 128 byte boundary ... Aborting.\n");
        return false;
    }
    return true;
}
