// The checks both branches of the flash command make alike before anything
// is written: the boot card, the card's chip definition, the chosen image
// read from the file and its PCI device ID against the card's.
#pragma once
#include <cstdint>
#include <cstdio>

#include "ati/adapter/adapter_table.h"
#include "ati/config/ati_config.h"
#include "ati/image/match_image_file.h"

// True (after "Boot card! Cannot be flashed.") when the card is the active
// display among two or more adapters and -f is not given.
bool refuseBootCard(const Adapter& card);

// The chip definition of the card's ROM kind; nullptr, after saying so, when
// vevederu.cfg holds none: no scripts and no device mask to check a file with.
AsicDef* definitionOf(const Adapter& card, int adapter);

// Reads the image the board match chose into `buffer` (at most `capacity`
// bytes); the number of bytes read, 0 after a failed seek or read.
uint32_t readChosenImage(FILE* file, const ImageMatch& match, uint8_t* buffer, uint32_t capacity);

enum class DeviceIdCheck { NoPciData, Refused, Passed };
// "File read error." when the image has no PCI data structure pointer; else
// both device IDs, each line led by `indent`. Refused: they differ and -f is
// not given.
DeviceIdCheck checkDeviceId(const uint8_t* image, uint32_t size, const AsicDef& asic, const char* indent);

// The console text of a checkImage result other than 0.
const char* imageCheckMessage(int result);
