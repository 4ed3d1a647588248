// treedb_check FILE: walks a tree database file with the format checker.
// Prints "ok <n> items" and exits 0, or prints the first broken rule and
// exits 1.
#include <cstdio>

#include "client/treedb/format_checker.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: treedb_check FILE\n");
        return 2;
    }
    int64_t items = 0;
    // Members may have been moved, so ring order need not be file order.
    const std::vector<std::string> problems = treedb::CheckFile(argv[1], {.creationOrder = false}, &items);
    if (!problems.empty()) {
        std::printf("%s\n", problems.front().c_str());
        return 1;
    }
    std::printf("ok %lld items\n", static_cast<long long>(items));
    return 0;
}
