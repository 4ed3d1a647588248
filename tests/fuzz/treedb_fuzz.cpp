// Tree database files from anywhere: the file is opened, every folder and
// item is walked and every item read to its end. A second property: an item
// written to a fresh database reads back equal after the file is reopened.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/treedb/format_checker.h"
#include "client/treedb/treedb.h"
#include "common/encoding.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStepLimit = 100000;

void ReadItem(TTMDB &db, TFilePos pos)
{
    TItem probe;
    TTMDBItemHandle item;
    if (!ItemModuleRead(db.RecFile, pos, probe) || !ItemOpenAt(db, pos, item, probe.UserExterID))
        return;
    char buffer[4096];
    int64_t left = item.Item.DataSize;
    for (int steps = 0; left > 0 && steps < kStepLimit; ++steps) {
        const int64_t n = left < static_cast<int64_t>(sizeof buffer) ? left : static_cast<int64_t>(sizeof buffer);
        if (!ItemRead(db, item, n, buffer))
            break;
        left -= n;
    }
    ItemClose(db, item);
}

void WalkFile(const std::string &file)
{
    TTMDB db;
    db.Clock = [] { return DosDateTime{0x5A8C6000}; };
    if (PackOpen(db, file)) {
        TTMDBRecursionSearch walk;
        int steps = 0;
        for (bool hit = TreeSearchFirst(db, "/", "*", walk); hit && steps < kStepLimit;
             hit = TreeSearchNext(db, walk), ++steps) {
            if (walk.Result.ModuleID == midItem)
                ReadItem(db, walk.Result.Position);
        }
        // A damaged file must not send the walk round in circles.
        AMB_FUZZ_CHECK(steps < kStepLimit);
    }
    PackClose(db);
}

void WrittenItemReadsBack(const std::string &file, amb::fuzz::FuzzInput &input)
{
    const std::string name = input.Next();
    const std::string message = input.Next();
    const std::string data = input.Rest();
    // Names inside the programs are UTF-8 (other bytes are read back decoded
    // as GBK), and the file keeps at most 127 bytes of a name.
    if (!IsValidName(name) || !IsValidUtf8(name) || name.size() > 127)
        return;
    fs::remove(file);
    TTMDB db;
    db.Clock = [] { return DosDateTime{0x5A8C6000}; };
    AMB_FUZZ_CHECK(PackCreate(db, file, "fuzz"));
    TTMDBItemHandle out;
    if (!ItemCreate(db, "/box/", name, message, out, 7)) {
        PackClose(db);
        return;
    }
    AMB_FUZZ_CHECK(ItemWrite(db, out, static_cast<int64_t>(data.size()), data.data()));
    AMB_FUZZ_CHECK(ItemClose(db, out));
    AMB_FUZZ_CHECK(PackClose(db));
    // What the library writes keeps every rule of the format.
    AMB_FUZZ_CHECK(treedb::CheckFile(file).empty());

    TTMDB again;
    AMB_FUZZ_CHECK(PackOpen(again, file));
    TTMDBItemHandle in;
    AMB_FUZZ_CHECK(ItemOpen(again, "/box/", name, in, 7));
    AMB_FUZZ_CHECK(in.Item.DataSize == static_cast<int64_t>(data.size()));
    std::string back(data.size(), '\0');
    AMB_FUZZ_CHECK(ItemRead(again, in, static_cast<int64_t>(back.size()), back.data()));
    AMB_FUZZ_CHECK(back == data);
    AMB_FUZZ_CHECK(ItemClose(again, in));
    PackClose(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const amb::fuzz::ScratchFolder scratch;
    const std::string file = scratch.File("t.tdb");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    WalkFile(file);
    // The format checker reads the same bytes from a stranger.
    treedb::CheckFormat(std::string(reinterpret_cast<const char *>(data), size));
    // Inputs that start with "W" describe an item instead: name, message, data.
    if (size > 0 && data[0] == 'W') {
        amb::fuzz::FuzzInput input(data + 1, size - 1);
        WrittenItemReadsBack(file, input);
    }
    return 0;
}
