// Speed of the tree database: writing N items of about 100 bytes spread over
// N/100 folders, the way the listing cache saves, then opening the file again
// and reading every item back by walking the folders.
// Usage: treedb_bench N. Prints one line per figure.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/treedb/treedb.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The bytes of item i: 100, different for every item.
std::string ItemData(long i)
{
    std::string data(100, '.');
    const std::string label = "item " + std::to_string(i) + " ";
    data.replace(0, label.size(), label);
    data[99] = static_cast<char>('a' + i % 26);
    return data;
}

[[noreturn]] void Die(const char *what, const TTMDB &db)
{
    std::fprintf(stderr, "treedb_bench: %s failed: %d %s\n", what, db.Status, PackStatusText(db.Status).c_str());
    std::exit(1);
}

void WriteDatabase(const std::string &file, long items)
{
    TTMDB db;
    if (!PackCreate(db, file, "benchmark"))
        Die("create", db);
    const long folders = std::max(1L, items / 100);
    long next = 0;
    for (long f = 0; f < folders; ++f) {
        const std::string path = "/folder" + std::to_string(f) + "/";
        TField folder;
        if (!PathEnsure(db, path, "") || !PathLocate(db, path, folder))
            Die("folder", db);
        const long end = f == folders - 1 ? items : next + items / folders;
        for (; next < end; ++next) {
            const std::string data = ItemData(next);
            TTMDBItemHandle handle;
            if (!ItemCreateAt(db, folder.Module.Position, "item" + std::to_string(next), "", handle, 2) ||
                !ItemWrite(db, handle, data.size(), data.data()) || !ItemClose(db, handle))
                Die("item", db);
        }
    }
    if (!PackClose(db))
        Die("close", db);
}

long ReadDatabase(const std::string &file)
{
    TTMDB db;
    if (!PackOpen(db, file))
        Die("open", db);
    long items = 0;
    std::string data;
    TTMDBRecursionSearch walk;
    for (bool hit = TreeSearchFirst(db, "/", "*", walk); hit; hit = TreeSearchNext(db, walk)) {
        if (walk.Result.ModuleID != midItem)
            continue;
        TTMDBItemHandle handle;
        if (!ItemOpenAt(db, walk.Result.Position, handle, 2))
            Die("open item", db);
        data.resize(handle.Item.DataSize);
        if (!ItemRead(db, handle, data.size(), data.data()) || !ItemClose(db, handle))
            Die("read item", db);
        if (data != ItemData(std::atol(handle.ItemName.c_str() + 4))) {
            std::fprintf(stderr, "treedb_bench: %s holds other bytes\n", handle.ItemName.c_str());
            std::exit(1);
        }
        ++items;
    }
    if (db.Status != tsTreeSearchEnd)
        Die("walk", db);
    if (!PackClose(db))
        Die("close", db);
    return items;
}

}  // namespace

int main(int argc, char **argv)
{
    const long items = argc > 1 ? std::atol(argv[1]) : 100000;
    if (items <= 0) {
        std::fprintf(stderr, "usage: treedb_bench N\n");
        return 2;
    }
    std::string folder = (std::filesystem::temp_directory_path() / "treedb_bench.XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::perror("treedb_bench: mkdtemp");
        return 1;
    }
    const std::string file = folder + "/bench.db";

    auto start = Clock::now();
    WriteDatabase(file, items);
    std::printf("write %ld items %.3f s\n", items, SecondsSince(start));

    start = Clock::now();
    const long read = ReadDatabase(file);
    std::printf("read %ld items %.3f s\n", read, SecondsSince(start));
    std::printf("file %ld bytes\n", static_cast<long>(std::filesystem::file_size(file)));

    std::filesystem::remove_all(folder);
    return read == items ? 0 : 1;
}
