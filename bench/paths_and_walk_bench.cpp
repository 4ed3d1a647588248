// Speed of the mask matchers (list filters run them once per listed name),
// of listing a large folder and of walking a tree. Prints one line per figure.
#include "common/find.h"
#include "common/mask.h"
#include "common/recursion_scan.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every third name ends in ".txt" and the rest in ".tar.gz": 0 gives document_0.txt, and 1 gives
// document_1.tar.gz.
std::vector<std::string> SampleNames(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back("document_" + std::to_string(i) + (i % 3 == 0 ? ".txt" : ".tar.gz"));
    }
    return names;
}

// Runs 50 rounds over all names with the mask first and the name second. It prints the total names
// per second, and the hit count divided by rounds gives the hits of one round.
void MeasureMatcher(const char *label, const std::vector<std::string> &names,
                    bool (*match)(const std::string &, const std::string &), const std::string &mask)
{
    const int rounds = 50;
    size_t hits = 0;
    const auto start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (const std::string &name : names)
            hits += match(mask, name) ? 1 : 0;
    }
    const double seconds = SecondsSince(start);
    std::printf("%-40s %12.0f names/s  (%zu hits)\n", label, static_cast<double>(names.size()) * rounds / seconds,
                hits / rounds);
}

// Fixes MatchMask's first argument to true so that it fits the two-argument pointer MeasureMatcher
// takes. Its masks are upper case while the names are lower case.
bool MaskIgnoringCase(const std::string &mask, const std::string &name)
{
    return MatchMask(true, mask, name);
}

std::string MakeTempFolder()
{
    // mkdtemp replaces XXXXXX in the string's own buffer, and failure exits with status 1.
    std::string pattern = (std::filesystem::temp_directory_path() / "amb-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    // The trailing slash lets callers add file names directly.
    return pattern + "/";
}

void Touch(const std::string &path)
{
    // The temporary stream writes one byte and closes at the end of the statement.
    std::ofstream(path) << "x";
}

}  // namespace

int main()
{
    const std::vector<std::string> names = SampleNames(100000);
    MeasureMatcher("MatchMask *.txt", names, MaskIgnoringCase, "*.TXT");
    MeasureMatcher("MatchMask doc*_1*.t?r*", names, MaskIgnoringCase, "DOC*_1*.T?R*");
    MeasureMatcher("MatchFindSpec *.txt", names, MatchFindSpec, "*.txt");
    // MatchFindSpec is given lower-case masks, unlike MatchMask above.
    MeasureMatcher("MatchFindSpec *_1*.t?r.*z", names, MatchFindSpec, "*_1*.t?r.*z");

    const std::string root = MakeTempFolder();
    const int flatCount = 20000;
    // The 20,000 files are created before the clock starts.
    for (int i = 0; i < flatCount; ++i)
        Touch(root + "file" + std::to_string(i) + ".dat");
    auto start = Clock::now();
    TSearchRec rec;
    int listed = 0;
    for (bool found = FindFirstFileOnly(root + "*.*", rec); found; found = FindNextFileOnly(rec))
        ++listed;
    double seconds = SecondsSince(start);
    std::printf("%-40s %12.0f entries/s  (%d entries)\n", "list one folder", listed / seconds, listed);

    start = Clock::now();
    // The rate assumes all flatCount files were deleted; the printed text says whether that held.
    const bool deleted = DeleteFileSpec(root + "*.dat");
    seconds = SecondsSince(start);
    std::printf("%-40s %12.0f files/s  (%s)\n", "DeleteFileSpec *.dat", flatCount / seconds,
                deleted ? "all deleted" : "FAILED");

    // Builds 20 top folders, each with 20 subfolders of 25 files: 10,000 files in 400 leaf
    // folders.
    for (int a = 0; a < 20; ++a) {
        for (int b = 0; b < 20; ++b) {
            const std::string folder = root + "d" + std::to_string(a) + "/e" + std::to_string(b) + "/";
            std::filesystem::create_directories(folder);
            for (int f = 0; f < 25; ++f)
                Touch(folder + "f" + std::to_string(f));
        }
    }
    start = Clock::now();
    TRecursionScan scan;
    SearchTreeStart(root + "*", scan);
    int items = 0;
    while (SearchTreeNext(scan))
        ++items;
    seconds = SecondsSince(start);
    std::printf("%-40s %12.0f items/s  (%d items)\n", "search walk of a tree", items / seconds, items);

    // Runs only when main reaches its end.
    std::filesystem::remove_all(root);
    return 0;
}
