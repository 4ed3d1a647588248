// File-type lookups as a listing of many files asks for them: the icon and
// the text-file test of every name, against the default tables.
// Prints "<lookup> <names> names <seconds> s <ns> ns/name".
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "client/local/file_types.h"

namespace {

std::vector<std::string> Names(size_t count)
{
    static const char *const kEndings[] = {".txt", ".ZIP", ".tar.gz", ".html",       ".exe", ".jpeg",
                                           "",     ".c",   ".mp3",    ".unknownext", ".IDX", ".dfm"};
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i)
        names.push_back("file_number_" + std::to_string(i) + kEndings[i % std::size(kEndings)]);
    return names;
}

template <typename Lookup> void Measure(const char *label, const std::vector<std::string> &names, Lookup lookup)
{
    const auto start = std::chrono::steady_clock::now();
    long long sum = 0;
    for (const auto &name : names)
        sum += lookup(name);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %zu names %.3f s %.0f ns/name (checksum %lld)\n", label, names.size(), seconds,
                seconds * 1e9 / static_cast<double>(names.size()), sum);
}

}  // namespace

int main()
{
    const FileTypeTables tables("/nonexistent/");
    const auto names = Names(200000);
    Measure("FileTypeIcon", names, [&](const std::string &n) { return tables.FileTypeIcon(n); });
    Measure("IsTextFile", names, [&](const std::string &n) { return tables.IsTextFile(n) ? 1 : 0; });
    return 0;
}
