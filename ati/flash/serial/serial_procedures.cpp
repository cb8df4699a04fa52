// Which program and write-disable procedures serve a serial ROM type.
#include "ati/flash/serial/serial_flash.h"

namespace {

struct SerialProcedureRow {
    unsigned romType;
    SerialProcedures procedures;
};

constexpr SerialProcedures kAtmel = {programSerialAtmel, serialWriteDisableSpi};
constexpr SerialProcedures kSt = {programSerialSt, serialWriteDisableSpi};
constexpr SerialProcedures kSst = {programSerialSst, serialWriteDisableNative};
constexpr SerialProcedures kPm = {programSerialPm, serialWriteDisableSpi};
// 8, 13, 14 and every type not listed: the controller's own protocol.
constexpr SerialProcedures kNative = {programSerialNative, serialWriteDisableNative};

constexpr SerialProcedureRow kRows[] = {
    {5, kAtmel},   // "ATMEL"
    {9, kAtmel},   // "AT25F512"
    {6, kSt},      // "ST M25P05"
    {11, kSt},     // "ST M25P05"
    {12, kSt},     // "ST M25P05"
    {7, kSst},     // "SST 25VF512"
    {10, kPm},     // "Pm25LV512"
    {15, kPm},     // "Pm25LV010"
};

}  // namespace

SerialProcedures serialProceduresFor(unsigned romType) {
    for (const SerialProcedureRow& row : kRows)
        if (row.romType == romType) return row.procedures;
    return kNative;
}
