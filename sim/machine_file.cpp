// The machine.toml reader: every key, its type and its range, reported at the
// line where it stands. Base address overlaps are checked later, once the
// chips have said how large their ranges are (sim/pc/bar_layout.*).
#include "sim/machine_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <toml++/toml.h>

#include "hw/run_signals.h"
#include "sim/chips/rom_image_file.h"
#include "sim/flash/catalogue.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

// JEDEC's maker banks number sixteen, the last reached after fifteen codes.
constexpr size_t kMaxIdContinuations = 15;
// Register 101000h's serial ROM strap that `serial` sets.
constexpr uint32_t kSerialStrap = 0x40000000;

// The longest result is "0x" and sixteen digits, 19 bytes with the terminator, so the buffer holds
// every 64-bit value. The cast matches %llX where uint64_t is unsigned long.
std::string hexValue(uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
    return buffer;
}

// Small limits read better in decimal (rom_type 0 to 15), register-sized ones in hexadecimal.
std::string limit(uint64_t max) { return max < 16 ? std::to_string(max) : hexValue(max); }

std::string inQuotes(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

unsigned lineOf(const toml::node& node) { return node.source().begin.line; }

// A table's entries in the order they stand in the file, so that the first
// problem a reader would meet is the one reported.
struct Entry {
    // A view into the table's own key, as `node` points at its own value: an Entry holds good only
    // while the parsed table lives unchanged.
    std::string_view key;
    unsigned keyLine;
    const toml::node* node;
};

// A toml::table iterates in the order of its key names, not of the file, hence the sort. Keys on
// one line, as in an inline table, compare equal and keep their alphabetical order.
std::vector<Entry> entriesInFileOrder(const toml::table& table) {
    std::vector<Entry> entries;
    for (auto&& [key, node] : table) entries.push_back({key.str(), key.source().begin.line, &node});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.keyLine < b.keyLine; });
    return entries;
}

// Turns the parsed tree into a MachineDescription and throws at the first problem. Each value is
// checked as its key is met; a rule that joins two keys or two cards is checked once both are
// read, because TOML lets them stand in any order.
class Reader {
public:
    Reader(std::string source, fs::path baseFolder)
        : source_(std::move(source)), baseFolder_(std::move(baseFolder)) {}

    MachineDescription read(const toml::table& root) {
        MachineDescription machine;
        machine.sourceName = source_;
        for (const Entry& entry : entriesInFileOrder(root)) {
            if (entry.key == "privilege") {
                machine.privilege = static_cast<unsigned>(integer(entry, 3));
            } else if (entry.key == "keyboard_locks") {
                machine.keyboardLocks = lockKeys(entry);
            } else if (entry.key == "card") {
                // A single [card] table is refused, and so is `card = []`, since toml++ does not
                // count an empty array as one of tables. A file without any "card" key passes and
                // gives a machine with no cards.
                const toml::array* cards = entry.node->as_array();
                if (!cards || !cards->is_array_of_tables())
                    fail(lineOf(*entry.node), "\"card\" must be an array of tables ([[card]])");
                for (const toml::node& card : *cards) machine.cards.push_back(readCard(*card.as_table()));
            } else {
                unknownKey(entry, "");
            }
        }
        // Both checks compare cards with each other, so they wait for the whole list.
        checkPlaces(machine);
        checkImagesApart(machine);
        return machine;
    }

private:
    // The callers rely on this never returning: after a failed test they use the pointer or number
    // with no else branch.
    [[noreturn]] void fail(unsigned line, const std::string& problem) const {
        failMachineFile(source_, line, problem);
    }

    [[noreturn]] void unknownKey(const Entry& entry, std::string_view table) const {
        std::string where = table.empty() ? "" : " in [" + std::string(table) + "]";
        fail(entry.keyLine, "unknown key " + inQuotes(entry.key) + where);
    }

    // A value out of range is shown as it was written, hexadecimal or not.
    uint64_t integer(const Entry& entry, uint64_t max) const {
        const auto* value = entry.node->as_integer();
        if (!value) fail(lineOf(*entry.node), inQuotes(entry.key) + " must be an integer");
        // TOML integers are signed, so the sign is tested before the cast to unsigned. Callers
        // narrow the result to their field's type, which keeps the value only as long as `max`
        // fits that type.
        int64_t number = value->get();
        if (number < 0 || static_cast<uint64_t>(number) > max) {
            // toml++ remembers how the literal was written. With a maximum of 15, 0x1F is reported
            // as "must be from 0 to 15, not 0x1F" and 31 as "not 31". A negative number is always
            // shown in decimal, as TOML gives hexadecimal no sign.
            bool writtenInHex = (value->flags() & toml::value_flags::format_as_hexadecimal) != toml::value_flags::none;
            std::string shown = writtenInHex ? hexValue(static_cast<uint64_t>(number)) : std::to_string(number);
            fail(lineOf(*entry.node), inQuotes(entry.key) + " must be from 0 to " + limit(max) + ", not " + shown);
        }
        return static_cast<uint64_t>(number);
    }

    bool boolean(const Entry& entry) const {
        // No conversion takes place: 0, 1 and "true" in quotes are all refused.
        const auto* value = entry.node->as_boolean();
        if (!value) fail(lineOf(*entry.node), inQuotes(entry.key) + " must be true or false");
        return value->get();
    }

    std::string text(const Entry& entry) const {
        const auto* value = entry.node->as_string();
        if (!value) fail(lineOf(*entry.node), inQuotes(entry.key) + " must be a string");
        return value->get();
    }

    // The reference points into the parsed tree. readCard also calls this for the check alone, so
    // that a wrong type is reported in file order although the table is read later.
    const toml::table& tableOf(const Entry& entry) const {
        const toml::table* value = entry.node->as_table();
        if (!value) fail(lineOf(*entry.node), inQuotes(entry.key) + " must be a table");
        return *value;
    }

    // One of a few names, as its index in `names`.
    size_t choice(const Entry& entry, const std::vector<std::string_view>& names) const {
        // Callers cast the index straight to an enum, so the order of `names` must follow that of
        // the enumerators. The comparison is exact, case included.
        std::string value = text(entry);
        for (size_t i = 0; i < names.size(); ++i)
            if (value == names[i]) return i;
        // Joins the names as a sentence would: for three of them the separators are nothing, a
        // comma and " or ", giving "agp", "pcie" or "pci".
        std::string list;
        for (size_t i = 0; i < names.size(); ++i)
            list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + inQuotes(names[i]);
        fail(lineOf(*entry.node), inQuotes(entry.key) + " must be " + list + ", not " + inQuotes(value));
    }

    // The lock keys as the BIOS keeps them in the shift byte: bit 4 Scroll,
    // 5 Num, 6 Caps Lock.
    uint8_t lockKeys(const Entry& entry) const {
        const toml::array* array = entry.node->as_array();
        const std::string problem = "\"keyboard_locks\" must be an array of \"num\", \"caps\" or \"scroll\"";
        if (!array) fail(lineOf(*entry.node), problem);
        // The names are combined with OR, so order and repeats make no difference: ["num", "caps"]
        // gives 0x60, and an empty array gives 0, no lock on. Machine::wire sets these bits in the
        // shift byte at power-up.
        uint8_t bits = 0;
        // An item that is not a string leaves `name` null and fails with the plain message, as
        // there is no text to quote.
        for (const toml::node& item : *array) {
            const auto* name = item.as_string();
            if (name && name->get() == "num") bits |= 0x20;
            else if (name && name->get() == "caps") bits |= 0x40;
            else if (name && name->get() == "scroll") bits |= 0x10;
            else fail(lineOf(item), problem + (name ? ", not " + inQuotes(name->get()) : ""));
        }
        return bits;
    }

    PciLocation location(const Entry& entry) const {
        std::string value = text(entry);
        unsigned bus = 0, device = 0, function = 0;
        char colon = 0, dot = 0;
        int consumed = 0;
        // sscanf alone is too lenient: %x skips blanks and takes a sign or an 0x prefix, which the
        // character test rules out. %n is not counted among the five conversions, and `consumed`
        // must equal the length so that nothing trails. "01:00.0" and "1:0.0" both pass;
        // "01:00.00" is too long at eight characters.
        bool shaped = value.size() <= 7 &&
                      std::sscanf(value.c_str(), "%2x%c%2x%c%1x%n", &bus, &colon, &device, &dot, &function,
                                  &consumed) == 5 &&
                      colon == ':' && dot == '.' && consumed == static_cast<int>(value.size()) &&
                      std::all_of(value.begin(), value.end(),
                                  [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
        // Two hexadecimal digits can reach FF and one can reach F, so device and function need
        // their own limits. The bus may be any two digits and needs none.
        if (!shaped || device > 0x1F || function > 7)
            fail(lineOf(*entry.node), "\"at\" must be bus:device.function in hexadecimal (device 00 to 1F, function 0 to 7), not " +
                                          inQuotes(value));
        return {static_cast<uint8_t>(bus), static_cast<uint8_t>(device), static_cast<uint8_t>(function)};
    }

    // The image is read at power-up and written back at the end: a link is
    // followed to the file it names, and only a regular file (or none yet)
    // can stand there, or the write-back would replace a device node.
    fs::path imagePath(const Entry& entry) const {
        std::string given = text(entry);
        fs::path path = given;
        // Relative to the folder the caller gives, which for loadMachineFile is the machine file's
        // own, not the working directory.
        if (path.is_relative()) path = baseFolder_ / path;
        unsigned line = lineOf(*entry.node);
        fs::path target;
        // A target that cannot be worked out becomes an error at this key's line, like every other
        // problem in the file.
        try {
            target = imageFileTarget(path);
        } catch (const std::runtime_error& error) {
            fail(line, "image " + inQuotes(given) + ": " + error.what());
        }
        std::error_code error;
        fs::file_status status = fs::status(target, error);
        // This must come before the test of `error`: status() may set an error for a missing file
        // too, and that case is allowed. The path is returned as given, not the link's target, so
        // later uses follow the link again.
        if (status.type() == fs::file_type::not_found) return path;  // an erased part
        if (error) fail(line, "cannot read image " + inQuotes(given) + ": " + error.message());
        if (status.type() == fs::file_type::directory) fail(line, "image " + inQuotes(given) + " is a folder");
        if (status.type() != fs::file_type::regular) fail(line, "image " + inQuotes(given) + " is not a regular file");
        // Opening the file now reports missing permission while the line is still known. The type
        // was tested first, because opening a FIFO would wait for a writer and a folder can open
        // without an error.
        std::ifstream probe(target, std::ios::binary);
        if (!probe) fail(line, "cannot read image " + inQuotes(given) + ": " + std::strerror(errno));
        return path;
    }

    // A file longer than the part would lose its tail at the write-back.
    void checkImageFits(const toml::table& chip, const CardFlashConfig& flash) const {
        // Called after the whole chip table is read, as the image may be named before the part.
        // Without an image or a catalogue entry there is no size to compare.
        const PartSummary* summary = findPartSummary(flash.part);
        if (flash.image.empty() || summary == nullptr) return;
        std::error_code error;
        uintmax_t length = fs::file_size(imageFileTarget(flash.image), error);
        // A file that does not exist yet lands here through `error` and passes, as imagePath
        // allows it. A file shorter than the part passes too.
        if (error || length <= summary->size) return;
        const toml::node& image = *chip.get("image");
        fail(lineOf(image), "image " + inQuotes(image.value_or(std::string_view())) + " holds " +
                                std::to_string(length) + " bytes, more than the " + std::to_string(summary->size) +
                                " of " + inQuotes(flash.part));
    }

    std::string partName(const Entry& entry, std::string_view what) const {
        // "none" is accepted without asking the catalogue. `what` only words the message.
        std::string name = text(entry);
        if (name != "none" && !findPartSummary(name))
            fail(lineOf(*entry.node), "unknown " + std::string(what) + " part " + inQuotes(name));
        return name;
    }

    // [maker, device], or a maker of a later JEDEC bank after its
    // continuation codes: [0x7F, ..., maker, device].
    void readId(const Entry& entry, CardFlashConfig& flash) const {
        const toml::array* array = entry.node->as_array();
        // The length and every element are settled here, `ok` stopping the loop at the first bad
        // one. The code below depends on it: a shorter array would make size() - 2 wrap, and
        // value() is dereferenced unchecked.
        bool ok = array && array->size() >= 2;
        for (size_t i = 0; ok && i < array->size(); ++i) {
            const auto* byte = (*array)[i].as_integer();
            ok = byte && byte->get() >= 0 && byte->get() <= 0xFF;
        }
        if (!ok) fail(lineOf(*entry.node), "\"id\" must be [maker, device], two integers from 0 to 0xFF");
        // All but the last two elements: [0x7F, 0x7F, 0x12, 0x34] gives 2 continuation codes,
        // maker 0x12 and device 0x34. With two elements the count is 0 and the loop does not run.
        const size_t continuations = array->size() - 2;
        for (size_t i = 0; i < continuations; ++i)
            if (*(*array)[i].value<int64_t>() != 0x7F)
                fail(lineOf((*array)[i]), "\"id\": only continuation codes (0x7F) may stand before maker and device");
        if (continuations > kMaxIdContinuations)
            fail(lineOf(*entry.node), "\"id\": at most " + std::to_string(kMaxIdContinuations) + " continuation codes");
        flash.id = {static_cast<uint8_t>(*(*array)[continuations].value<int64_t>()),
                    static_cast<uint8_t>(*(*array)[continuations + 1].value<int64_t>())};
        flash.idContinuations = static_cast<uint8_t>(continuations);
    }

    // Continuation codes come only in the answers of serial parts; a parallel
    // part's ID mode shows maker and device at fixed addresses.
    void checkIdFits(const toml::table& chip, const CardFlashConfig& flash) const {
        // A part the catalogue does not know is refused along with the parallel ones. An id of
        // just maker and device has no continuation codes and passes for any part.
        const PartSummary* summary = findPartSummary(flash.part);
        if (flash.idContinuations > 0 && (!summary || summary->bus != PartBus::Spi))
            fail(lineOf(*chip.get("id")), "\"id\" with continuation codes needs a serial part, not " + inQuotes(flash.part));
    }

    std::vector<uint32_t> offsets(const Entry& entry) const {
        const toml::array* array = entry.node->as_array();
        if (!array) fail(lineOf(*entry.node), inQuotes(entry.key) + " must be an array of ROM offsets");
        // Order and repeats are kept as written, and an empty array gives an empty list. The
        // offsets are held to 32 bits here, not to the size of the part.
        std::vector<uint32_t> result;
        for (const toml::node& item : *array) {
            const auto* value = item.as_integer();
            if (!value || value->get() < 0 || value->get() > 0xFFFFFFFF)
                fail(lineOf(item), inQuotes(entry.key) + " must be an array of ROM offsets from 0 to 0xFFFFFFFF");
            result.push_back(static_cast<uint32_t>(value->get()));
        }
        return result;
    }

    // Keys shared by [card.ati] and [card.nv]; false when the key is neither.
    bool flashKey(const Entry& entry, CardFlashConfig& flash) const {
        // Unknown keys are left to the caller, which knows the table name that belongs in the
        // message.
        if (entry.key == "image") flash.image = imagePath(entry);
        else if (entry.key == "protected") flash.protectedFlag = boolean(entry);
        else if (entry.key == "id") readId(entry, flash);
        else return false;
        return true;
    }

    void readAti(const toml::table& ati, AtiChipConfig& config) const {
        for (const Entry& entry : entriesInFileOrder(ati)) {
            if (entry.key == "rom_type") config.romType = static_cast<unsigned>(integer(entry, 15));
            else if (entry.key == "strap") config.strap = static_cast<unsigned>(integer(entry, 15));
            else if (entry.key == "flash") config.flash.part = partName(entry, "flash");
            else if (entry.key == "wiring")
                config.wiring = static_cast<Wiring>(choice(entry, {"normal", "remapped", "inverted"}));
            else if (!flashKey(entry, config.flash)) unknownKey(entry, "card.ati");
        }
        // These wait for the end of the loop because "id" and "image" may stand before the part
        // they are measured against.
        checkIdFits(ati, config.flash);
        checkImageFits(ati, config.flash);
    }

    void readNv(const toml::table& nv, NvChipConfig& config) const {
        for (const Entry& entry : entriesInFileOrder(nv)) {
            if (entry.key == "eeprom") config.flash.part = partName(entry, "EEPROM");
            else if (entry.key == "serial") config.serial = boolean(entry);
            else if (entry.key == "straps") config.straps = static_cast<uint32_t>(integer(entry, 0xFFFFFFFF));
            else if (entry.key == "pfb") config.pfb = boolean(entry);
            else if (!flashKey(entry, config.flash)) unknownKey(entry, "card.nv");
        }
        checkIdFits(nv, config.flash);
        // The bit has its own key, so it is refused here rather than merged: 0xC0000000 fails,
        // 0x80000000 passes.
        if (config.straps & kSerialStrap)
            fail(lineOf(*nv.get("straps")), "\"straps\" leaves bit 30 (0x40000000) to \"serial\"");
        checkImageFits(nv, config.flash);
    }

    // ["SIGTERM", N]: the signal the run receives after N bus writes.
    void readSignalFault(const Entry& entry, CardDescription& card) const {
        static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGKILL};
        const std::string problem =
            "\"signal\" must be [NAME, WRITES]: \"SIGINT\", \"SIGTERM\", \"SIGHUP\", \"SIGQUIT\", \"SIGTSTP\" or "
            "\"SIGKILL\", then a count of bus writes from 0 to 0xFFFFFFFF";
        const toml::array* array = entry.node->as_array();
        if (!array || array->size() != 2) fail(lineOf(*entry.node), problem);
        const auto* name = (*array)[0].as_string();
        const auto* writes = (*array)[1].as_integer();
        // The names are those of signalName, which also writes the trace's "signal" event, so file
        // and trace agree. If the first element is not a string, nothing matches and the search
        // runs to the end, which the next test reports.
        const auto known = std::find_if(std::begin(kSignals), std::end(kSignals),
                                        [&](int s) { return name && signalName(s) == name->get(); });
        if (known == std::end(kSignals) || !writes || writes->get() < 0 || writes->get() > 0xFFFFFFFF)
            fail(lineOf(*entry.node), problem);
        card.faultSignal = *known;
        // With ["SIGTERM", 3] the machine raises the signal as it counts the card's third bus
        // write. A count of 0 means no signal, since Machine::buildCard and noteBusWrite act only
        // on a count other than 0.
        card.signalAfter = static_cast<uint64_t>(writes->get());
    }

    void readFault(const toml::table& fault, CardFlashConfig& flash, CardDescription& card) const {
        // Each row ties a key to the member it sets, so a new yes-or-no fault of the flash needs
        // only a row here. The power cut and the signal go into the card instead, because Machine
        // counts the bus writes that set them off.
        const std::pair<std::string_view, bool CardFlashConfig::*> flags[] = {
            {"erase_hangs", &CardFlashConfig::eraseHangs},
            {"busy", &CardFlashConfig::busy},
            {"ignore_writes", &CardFlashConfig::ignoreWrites},
            {"unprotected_writes", &CardFlashConfig::unprotectedWrites},
            {"wel_stuck", &CardFlashConfig::welStuck},
            {"pins_stuck", &CardFlashConfig::pinsStuck},
        };
        for (const Entry& entry : entriesInFileOrder(fault)) {
            auto flag = std::find_if(std::begin(flags), std::end(flags),
                                     [&](const auto& f) { return f.first == entry.key; });
            if (flag != std::end(flags)) flash.*(flag->second) = boolean(entry);
            else if (entry.key == "stuck") flash.stuck = offsets(entry);
            else if (entry.key == "power_cut") card.powerCut = integer(entry, UINT32_MAX);
            else if (entry.key == "signal") readSignalFault(entry, card);
            else unknownKey(entry, "card.fault");
        }
    }

    CardDescription readCard(const toml::table& cardTable) const {
        CardDescription card;
        card.line = lineOf(cardTable);
        // These point into `entries` below, which must therefore stay unchanged until the function
        // ends.
        const Entry* ati = nullptr;
        const Entry* nv = nullptr;
        const Entry* fault = nullptr;
        // Presence is noted apart from the value, because 0 is a legal vendor or device number and
        // 00:00.0 a legal place.
        bool hasAt = false, hasVendor = false, hasDevice = false;
        std::vector<Entry> entries = entriesInFileOrder(cardTable);
        for (const Entry& entry : entries) {
            std::string_view key = entry.key;
            if (key == "at") {
                card.at = location(entry);
                card.atLine = lineOf(*entry.node);
                hasAt = true;
            } else if (key == "vendor") {
                card.vendor = static_cast<uint16_t>(integer(entry, 0xFFFF));
                hasVendor = true;
            } else if (key == "device") {
                card.device = static_cast<uint16_t>(integer(entry, 0xFFFF));
                hasDevice = true;
            } else if (key == "revision") {
                card.revision = static_cast<uint8_t>(integer(entry, 0xFF));
            } else if (key == "class") {
                card.classCode = static_cast<uint32_t>(integer(entry, 0xFFFFFF));
            } else if (key == "command") {
                card.command = static_cast<uint16_t>(integer(entry, 0xFFFF));
            } else if (key == "link") {
                // The index becomes a Link, so these names must stay in the order of its
                // enumerators.
                card.link = static_cast<Link>(choice(entry, {"agp", "pcie", "pci"}));
            } else if (key.size() == 4 && key.substr(0, 3) == "bar" && key[3] >= '0' && key[3] <= '5') {
                // The condition admits only the digits 0 to 5, so the index stays within the six
                // bars; "bar6" ends up as an unknown key.
                int index = key[3] - '0';
                card.bars[index] = static_cast<uint32_t>(integer(entry, 0xFFFFFFFF));
                // The line is kept because a clash of addresses only shows once the ranges' sizes
                // are known, long after the parsed tree is gone.
                card.barLines[index] = lineOf(*entry.node);
            } else if (key == "rom_bar") {
                card.romBar = static_cast<uint32_t>(integer(entry, 0xFFFFFFFF));
                card.romBarLine = lineOf(*entry.node);
            } else if (key == "ati") {
                tableOf(entry);
                ati = &entry;
            } else if (key == "nv") {
                tableOf(entry);
                nv = &entry;
            } else if (key == "fault") {
                tableOf(entry);
                fault = &entry;
            } else {
                unknownKey(entry, "card");
            }
        }
        if (!hasAt) fail(card.line, "a card needs \"at\"");
        if (!hasVendor) fail(card.line, "a card needs \"vendor\"");
        if (!hasDevice) fail(card.line, "a card needs \"device\"");
        if (ati && nv)
            fail(std::max(lineOf(*ati->node), lineOf(*nv->node)), "a card cannot have both [card.ati] and [card.nv]");
        // The chip tables are read after the loop because pciExpress depends on "link", which may
        // come later in the file. as_table() cannot be null here, as tableOf has already checked
        // the type.
        if (ati) {
            card.kind = ChipKind::Ati;
            readAti(*ati->node->as_table(), card.ati);
            card.ati.pciExpress = card.link == Link::Pcie;
        }
        if (nv) {
            card.kind = ChipKind::Nv;
            readNv(*nv->node->as_table(), card.nv);
        }
        // Last, because the chip's kind decides which flash configuration receives the faults.
        // They are added to what the chip's own table has already set.
        if (fault) {
            if (card.kind == ChipKind::Plain)
                fail(lineOf(*fault->node), "[card.fault] needs a flash part: [card.ati] or [card.nv]");
            CardFlashConfig& flash = card.kind == ChipKind::Ati ? card.ati.flash : card.nv.flash;
            readFault(*fault->node->as_table(), flash, card);
        }
        return card;
    }

    void checkPlaces(const MachineDescription& machine) const {
        // Cards are told apart by bus, device and function together, so several functions of one
        // device may each be a card. The later card in the file is the one reported.
        std::set<uint16_t> taken;
        for (const CardDescription& card : machine.cards)
            if (!taken.insert(card.at.busDevFn()).second) fail(card.atLine, "two cards at " + card.at.text());
    }

    // Each card writes its image back at the end: two cards on one file
    // would leave only the last one's flash in it.
    void checkImagesApart(const MachineDescription& machine) const {
        for (size_t i = 0; i < machine.cards.size(); ++i) {
            const fs::path& image = imageOf(machine.cards[i]);
            if (image.empty()) continue;
            // Looking only at earlier cards compares each pair once and reports the later of the
            // two.
            for (size_t j = 0; j < i; ++j) {
                if (!imageOf(machine.cards[j]).empty() && sameImageFile(imageOf(machine.cards[j]), image))
                    fail(machine.cards[i].line, "the cards at " + machine.cards[j].at.text() + " and " +
                                                    machine.cards[i].at.text() + " name the same image file");
            }
        }
    }

    static const fs::path& imageOf(const CardDescription& card) {
        // A plain card takes the second branch: no key fills its image, so the path is empty and
        // the callers skip it.
        return card.kind == ChipKind::Nv ? card.nv.flash.image : card.ati.flash.image;
    }

    std::string source_;
    fs::path baseFolder_;
};

MachineDescription parse(std::string_view text, const fs::path& baseFolder, const std::string& sourceName) {
    toml::table root;
    try {
        root = toml::parse(text, sourceName);
    } catch (const toml::parse_error& error) {
        failMachineFile(sourceName, error.source().begin.line, std::string(error.description()));
    }
    // Entries and nodes refer to `root`, which lives until read() returns; the description holds
    // its own copies of the strings and numbers.
    return Reader(sourceName, baseFolder).read(root);
}

}  // namespace

MachineDescription parseMachineText(std::string_view text, const fs::path& baseFolder,
                                    const std::string& sourceName) {
    return parse(text, baseFolder, sourceName);
}

MachineDescription loadMachineFile(const fs::path& file) {
    std::string name = file.string();
    std::FILE* stream = std::fopen(name.c_str(), "rb");
    if (!stream) throw MachineFileError(name + ": cannot open the machine file: " + std::strerror(errno));
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, got);
    // fread returns 0 at the end of the file and on an error alike, so ferror tells them apart.
    // errno is saved before fclose, which may overwrite it.
    int error = std::ferror(stream) ? errno : 0;
    std::fclose(stream);
    if (error) throw MachineFileError(name + ": cannot read the machine file: " + std::strerror(error));
    // A bare file name such as "machine.toml" has an empty parent path; "." then stands for the
    // folder its images are relative to.
    fs::path folder = file.parent_path();
    return parse(text, folder.empty() ? fs::path(".") : folder, name);
}

}  // namespace sim
