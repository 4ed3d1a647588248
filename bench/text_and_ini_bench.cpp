// Speed of the text conversions (listing lines, file names) and of loading
// and reading a large initialisation file. Prints one line per figure.
#include "common/encoding.h"
#include "common/ini_file.h"
#include "common/text_lines.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A directory listing line with a Chinese name, in UTF-8.
const std::string kLine = "-rw-r--r--   1 ftp  ftp   123456 Jan 01 12:00 下载的文件名称.txt";

// Runs `work` on the same input `rounds` times; MB/s counts the input's bytes once per round, e.g.
// 8 MiB over 20 rounds in 2 s is 8388608 × 20 / 2 / 1e6 ≈ 83.9 MB/s. The results are summed into
// `sink` and its last digit is printed, so every call's result is used.
template <typename Work> void Measure(const char *label, const std::string &input, int rounds, Work work)
{
    size_t sink = 0;
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i)
        sink += work(input);
    const double seconds = SecondsSince(start);
    std::printf("%-34s %9.1f MB/s  %9.0f calls/s  (%zu)\n", label,
                static_cast<double>(input.size()) * rounds / seconds / 1e6, rounds / seconds, sink % 10);
}

}  // namespace

int main()
{
    const std::string gbkLine = Utf8ToGbk(kLine);
    std::string bigUtf8;
    // Whole lines are appended until there are at least 8 MiB (8388608 bytes), so the text ends a
    // little past that and every line ends in CR LF.
    while (bigUtf8.size() < (8u << 20))
        bigUtf8 += kLine + "\r\n";
    // The same text in GBK for the decoding figures; it is shorter, as each Chinese character
    // takes two bytes there against three in UTF-8.
    const std::string bigGbk = Utf8ToGbk(bigUtf8);

    // The bool result is counted as 0 or 1 so it can feed the sum.
    Measure("IsValidUtf8 8 MiB", bigUtf8, 20, [](const std::string &s) { return size_t(IsValidUtf8(s)); });
    Measure("GbkToUtf8 8 MiB", bigGbk, 5, [](const std::string &s) { return GbkToUtf8(s).size(); });
    Measure("Utf8ToGbk 8 MiB", bigUtf8, 5, [](const std::string &s) { return Utf8ToGbk(s).size(); });
    Measure("DecodeLegacyText GBK line", gbkLine, 500000,
            [](const std::string &s) { return DecodeLegacyText(s).size(); });
    Measure("DecodeLegacyText UTF-8 line", kLine, 500000,
            [](const std::string &s) { return DecodeLegacyText(s).size(); });
    Measure("Utf8ToGbk line", kLine, 500000, [](const std::string &s) { return Utf8ToGbk(s).size(); });
    Measure("DecodeTextLines 8 MiB UTF-8", bigUtf8, 5, [](const std::string &s) { return DecodeTextLines(s).size(); });
    // One legacy line makes every line be checked on its own.
    const std::string mixed = gbkLine + "\r\n" + bigUtf8;
    Measure("DecodeTextLines 8 MiB, 1 GBK line", mixed, 5,
            [](const std::string &s) { return DecodeTextLines(s).size(); });

    char folder[] = "/tmp/amb-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string file = std::string(folder) + "/big.ini";
    const int sections = 100, keys = 1000;
    {
        // This instance lives only in this block; the writes and the UpdateFile that follows are
        // timed apart.
        IniFile ini(file);
        const auto start = Clock::now();
        for (int s = 0; s < sections; ++s)
            for (int k = 0; k < keys; ++k)
                ini.WriteString("Section" + std::to_string(s), "Key" + std::to_string(k), "值" + std::to_string(k));
        std::printf("IniFile write %d keys              %9.3f s\n", sections * keys, SecondsSince(start));
        const auto save = Clock::now();
        ini.UpdateFile();
        std::printf("IniFile save %d keys               %9.3f s\n", sections * keys, SecondsSince(save));
    }
    const auto load = Clock::now();
    // Opening the saved file is the load being timed.
    IniFile ini(file);
    std::printf("IniFile load %d keys               %9.3f s\n", sections * keys, SecondsSince(load));
    const auto read = Clock::now();
    size_t total = 0;
    for (int s = 0; s < sections; ++s)
        for (int k = 0; k < keys; ++k)
            total += ini.ReadString("SECTION" + std::to_string(s), "key" + std::to_string(k), "").size();
    std::printf("IniFile read %d keys               %9.3f s  (%zu bytes)\n", sections * keys, SecondsSince(read),
                total);
    // Another process saved meanwhile: the save re-reads the file and
    // applies this process's change over it.
    {
        // A second instance adds a section and saves after `ini` was loaded, so `ini`'s view of
        // the file is out of date when it saves.
        IniFile other(file);
        other.WriteString("Other", "Key", "x");
        other.UpdateFile();
    }
    ini.WriteString("Section0", "Key0", "changed");
    const auto merge = Clock::now();
    ini.UpdateFile();
    std::printf("IniFile merge 1 change into %d keys %8.3f s\n", sections * keys, SecondsSince(merge));
    unlink(file.c_str());
    rmdir(folder);
    return 0;
}
