// Initialisation files from anywhere: the file is loaded and every value
// read. Then a value is written into it, and after saving and loading the
// file again, the value reads back as written.
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/encoding.h"
#include "common/ini_file.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

void ReadEverything(const IniFile &ini)
{
    for (const std::string &section : ini.ReadSections()) {
        AMB_FUZZ_CHECK(ini.SectionExists(section));
        for (const std::string &key : ini.ReadSection(section)) {
            AMB_FUZZ_CHECK(ini.ValueExists(section, key));
            AMB_FUZZ_CHECK(ini.ReadString(section, key, "").size() <= 2047);
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
        }
    }
}

// What a written value turns into: line breaks become blanks.
std::string Stored(const std::string &value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' || value[i] == '\n') {
            if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            out += ' ';
        } else {
            out += value[i];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const amb::fuzz::ScratchFolder scratch;
    const std::string file = scratch.File("fuzz.ini");
    amb::fuzz::FuzzInput input(data, size);
    const std::string section = input.Next();
    const std::string key = input.Next();
    const std::string value = input.Next();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << input.Rest();
    }
    IniFile ini(file);
    ReadEverything(ini);
    // Text that is not UTF-8 makes the whole file read as GBK, which would
    // change the value on the way back; that decoding has its own target.
    if (!IsValidUtf8(section) || !IsValidUtf8(key) || !IsValidUtf8(value))
        return 0;
    try {
        ini.WriteString(section, key, value);
    } catch (const std::invalid_argument &) {
        return 0;  // a name the file cannot hold
    }
    ini.UpdateFile();
    IniFile again(file);
    ReadEverything(again);
    AMB_FUZZ_CHECK(again.ReadString(section, key, "<missing>") == CutUtf8(Stored(value), 2047));
    return 0;
}
