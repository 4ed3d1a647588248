// Speed of the tree database.
//
// treedb_bench N: writes N items of about 100 bytes spread over N/100
// folders, the way the listing cache saves, and commits the file (flush,
// sync, rename); then opens it again and reads every item back folder by
// folder. When built with SQLite, the same work is done by SQLite in one
// transaction with its default journal and sync settings, and the ratio
// (SQLite's time over ours, above 1 when we are faster) is printed.
//
// treedb_bench --save-cache N FILE: saves a database shaped like a host's
// listing cache (N directory rows of 100 listing lines) whole over FILE
// through the commit, then loads it back.
//
// Prints one line per figure.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "client/treedb/treedb.h"

#ifdef AMB_BENCH_SQLITE
#include <sqlite3.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The bytes of item i: 100, different for every item.
std::string ItemData(long i)
{
    // Dots, with a label "item <i> " written over the start and a letter chosen by i mod 26 as the
    // last byte, e.g. item 27 starts "item 27 " and ends in 'b'.
    std::string data(100, '.');
    const std::string label = "item " + std::to_string(i) + " ";
    data.replace(0, label.size(), label);
    data[99] = static_cast<char>('a' + i % 26);
    return data;
}

// Prints the step, the database's status code and its text, then exits with 1, leaving the
// temporary folder in place.
[[noreturn]] void Die(const char *what, const TTMDB &db)
{
    std::fprintf(stderr, "treedb_bench: %s failed: %d %s\n", what, db.Status, PackStatusText(db.Status).c_str());
    std::exit(1);
}

[[noreturn]] void DieWith(const std::string &what)
{
    std::fprintf(stderr, "treedb_bench: %s\n", what.c_str());
    std::exit(1);
}

long FolderCount(long items)
{
    // One folder per 100 items, never fewer than one: 250 items give 2 folders, 50 give 1.
    return std::max(1L, items / 100);
}

// Items [first, end) of folder f.
void FolderRange(long items, long f, long &first, long &end)
{
    const long folders = FolderCount(items);
    // Each folder takes items / folders items, and the last one also takes the remainder: 350
    // items give 3 folders of 116, so [0,116), [116,232) and [232,350) with 118.
    first = f * (items / folders);
    end = f == folders - 1 ? items : first + items / folders;
}

void WriteDatabase(const std::string &file, long items)
{
    TTMDB db;
    // Any failing step ends the program through Die, so a timing is only printed for a complete
    // write.
    if (!PackCreate(db, file, "benchmark"))
        Die("create", db);
    for (long f = 0; f < FolderCount(items); ++f) {
        const std::string path = "/folder" + std::to_string(f) + "/";
        TField folder;
        // The folder's field gives the position that items are created at, so no item needs its
        // path looked up again.
        if (!PathEnsure(db, path, "") || !PathLocate(db, path, folder))
            Die("folder", db);
        long next, end;
        for (FolderRange(items, f, next, end); next < end; ++next) {
            const std::string data = ItemData(next);
            TTMDBItemHandle handle;
            // Items are named "item<n>" so a reader can get n back from the name; the tag 2
            // matches the tag column that the SQLite run stores.
            if (!ItemCreateAt(db, folder.Module.Position, "item" + std::to_string(next), "", handle, 2) ||
                !ItemWrite(db, handle, data.size(), data.data()) || !ItemClose(db, handle))
                Die("item", db);
        }
    }
    // Closing is part of the timed write.
    if (!PackClose(db))
        Die("close", db);
}

// Folder by folder, as the subtree walk visits them.
long ReadDatabase(const std::string &file)
{
    TTMDB db;
    if (!PackOpen(db, file))
        Die("open", db);
    long items = 0;
    std::string data;
    TTMDBRecursionSearch walk;
    // The walk from "/" with "*" visits folders as well as items; only items are read.
    for (bool hit = TreeSearchFirst(db, "/", "*", walk); hit; hit = TreeSearchNext(db, walk)) {
        if (walk.Result.ModuleID != midItem)
            continue;
        TTMDBItemHandle handle;
        if (!ItemOpenAt(db, walk.Result.Position, handle, 2))
            Die("open item", db);
        // The buffer is sized from the item's own data size before reading.
        data.resize(handle.Item.DataSize);
        if (!ItemRead(db, handle, data.size(), data.data()) || !ItemClose(db, handle))
            Die("read item", db);
        // The number after "item" picks the bytes each item must hold, so a read that returns
        // another item's data ends the program.
        if (data != ItemData(std::atol(handle.ItemName.c_str() + 4)))
            DieWith(handle.ItemName + " holds other bytes");
        ++items;
    }
    // The walk ends when TreeSearchNext gives false; only this status marks a normal end rather
    // than a failure.
    if (db.Status != tsTreeSearchEnd)
        Die("walk", db);
    if (!PackClose(db))
        Die("close", db);
    return items;
}

#ifdef AMB_BENCH_SQLITE

// Runs one or more statements; on failure the program ends with SQLite's message, or "?" when none
// came.
void Exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        DieWith(std::string("sqlite: ") + (error ? error : "?"));
}

sqlite3_stmt *Prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        DieWith(std::string("sqlite: ") + sqlite3_errmsg(db));
    return statement;
}

// Expects SQLITE_DONE, so it suits only statements that return no rows; the reset lets the
// statement be bound and run again.
void Step(sqlite3 *db, sqlite3_stmt *statement)
{
    if (sqlite3_step(statement) != SQLITE_DONE)
        DieWith(std::string("sqlite: ") + sqlite3_errmsg(db));
    sqlite3_reset(statement);
}

// Folders with names, items with a name unique in their folder, a tag and
// their bytes; all in one transaction.
void SqliteWrite(const std::string &file, long items)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        DieWith("sqlite: cannot open " + file);
    // BEGIN sits in the same batch as the tables, so every insert up to the COMMIT below is one
    // transaction; the UNIQUE constraints give the name lookups indexes, as SQLite builds them for
    // unique columns.
    Exec(db,
         "CREATE TABLE folders(id INTEGER PRIMARY KEY, name TEXT UNIQUE);"
         "CREATE TABLE items(id INTEGER PRIMARY KEY, folder INTEGER, name TEXT, tag INTEGER, data BLOB,"
         " UNIQUE(folder, name));"
         "BEGIN");
    sqlite3_stmt *folder = Prepare(db, "INSERT INTO folders(id, name) VALUES(?, ?)");
    sqlite3_stmt *item = Prepare(db, "INSERT INTO items(folder, name, tag, data) VALUES(?, ?, 2, ?)");
    for (long f = 0; f < FolderCount(items); ++f) {
        const std::string name = "folder" + std::to_string(f);
        // Folders get id f, so items can refer to their folder by that number without reading it
        // back.
        sqlite3_bind_int64(folder, 1, f);
        // SQLITE_TRANSIENT makes SQLite copy the text or bytes at once, as the strings end with
        // each pass.
        sqlite3_bind_text(folder, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        Step(db, folder);
        long next, end;
        for (FolderRange(items, f, next, end); next < end; ++next) {
            const std::string itemName = "item" + std::to_string(next), data = ItemData(next);
            sqlite3_bind_int64(item, 1, f);
            sqlite3_bind_text(item, 2, itemName.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(item, 3, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
            Step(db, item);
        }
    }
    sqlite3_finalize(folder);
    sqlite3_finalize(item);
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

long SqliteRead(const std::string &file, long items)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        DieWith("sqlite: cannot open " + file);
    // Items are selected per folder by the folder's name, in insert order and with the same tag as
    // written.
    sqlite3_stmt *select = Prepare(db,
                                   "SELECT items.name, items.data FROM items JOIN folders ON folders.id ="
                                   " items.folder WHERE folders.name = ? AND items.tag = 2 ORDER BY items.id");
    long read = 0;
    for (long f = 0; f < FolderCount(items); ++f) {
        const std::string name = "folder" + std::to_string(f);
        sqlite3_bind_text(select, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(select) == SQLITE_ROW) {
            const char *itemName = reinterpret_cast<const char *>(sqlite3_column_text(select, 0));
            const std::string data(static_cast<const char *>(sqlite3_column_blob(select, 1)),
                                   sqlite3_column_bytes(select, 1));
            // As in ReadDatabase, the number after "item" picks the expected bytes.
            if (data != ItemData(std::atol(itemName + 4)))
                DieWith(std::string("sqlite: ") + itemName + " holds other bytes");
            ++read;
        }
        // The reset clears the finished query so that the next folder's name can be bound.
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return read;
}

#endif

// A listing cache: /Cache/ with one item per directory row, each holding
// its caption, image index, line count and listing lines.
void SaveCache(const std::string &file, long rows)
{
    TTMDB db;
    TField folder;
    // One folder, /Cache/, holds every row; its field gives the position that rows are created at.
    if (!PackCreate(db, file, file) || !PathEnsure(db, "/Cache/", "") || !PathLocate(db, "/Cache/", folder))
        Die("create", db);
    for (long row = 0; row < rows; ++row) {
        const std::string caption = "/pub/mirror/dir" + std::to_string(row) + "/";
        TTMDBItemHandle handle;
        const int32_t image = 1, lines = 100;
        // Each row item holds its caption, then the image index and the line count as 4-byte
        // integers, then the lines; LoadCache reads them back in this order, so both must change
        // together.
        if (!ItemCreateAt(db, folder.Module.Position, std::to_string(row), caption, handle, 2) ||
            !ItemWriteString(db, handle, caption) || !ItemWrite(db, handle, 4, &image) ||
            !ItemWrite(db, handle, 4, &lines))
            Die("row", db);
        for (int line = 0; line < lines; ++line) {
            const std::string text = "-rw-r--r--   1 ftp      ftp        " + std::to_string(1000 + line * 37) +
                " Jan 15  2000 file" + std::to_string(line) + ".txt";
            if (!ItemWriteString(db, handle, text))
                Die("line", db);
        }
        if (!ItemClose(db, handle))
            Die("row", db);
    }
    if (!PackClose(db))
        Die("close", db);
}

long LoadCache(const std::string &file)
{
    TTMDB db;
    if (!PackOpen(db, file))
        Die("open", db);
    long rows = 0;
    TTMDBSearchItem cursor;
    std::string text;
    // Rows are found by tag 2 under /Cache/; the line count read from each row decides how many
    // strings follow.
    for (bool hit = ItemFindFirst(db, "/Cache/", "*", 2, cursor); hit; hit = ItemFindNext(db, cursor, 2)) {
        TTMDBItemHandle handle;
        int32_t image = 0, lines = 0;
        if (!ItemOpenAt(db, cursor.Position, handle, 2) || !ItemReadString(db, handle, text) ||
            !ItemRead(db, handle, 4, &image) || !ItemRead(db, handle, 4, &lines))
            Die("row", db);
        // The lines are read only to be skipped; the count of rows is what is returned.
        for (int32_t line = 0; line < lines; ++line)
            if (!ItemReadString(db, handle, text))
                Die("line", db);
        if (!ItemClose(db, handle))
            Die("row", db);
        ++rows;
    }
    if (!PackClose(db))
        Die("close", db);
    return rows;
}

// The save is timed apart from the load that follows; the exit status is 0 only if every row saved
// was loaded back.
int SaveCacheBench(long rows, const std::string &file)
{
    auto start = Clock::now();
    SaveCache(file, rows);
    const double save = SecondsSince(start);
    start = Clock::now();
    const long loaded = LoadCache(file);
    const double load = SecondsSince(start);
    std::printf("save %.3f s load %.3f s bytes %ld\n", save, load, static_cast<long>(std::filesystem::file_size(file)));
    return loaded == rows ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    // The cache form needs exactly four arguments and is tried first; a count that is not a
    // positive number is refused, and atol turns a non-number into 0.
    if (argc == 4 && std::strcmp(argv[1], "--save-cache") == 0) {
        const long rows = std::atol(argv[2]);
        if (rows <= 0) {
            std::fprintf(stderr, "usage: treedb_bench --save-cache N FILE\n");
            return 2;
        }
        return SaveCacheBench(rows, argv[3]);
    }
    // With no argument, 100000 items are used; more than one argument is refused.
    const long items = argc > 1 ? std::atol(argv[1]) : 100000;
    if (items <= 0 || argc > 2) {
        std::fprintf(stderr, "usage: treedb_bench N\n       treedb_bench --save-cache N FILE\n");
        return 2;
    }
    std::string folder = (std::filesystem::temp_directory_path() / "treedb_bench.XXXXXX").string();
    // mkdtemp writes over the X's of the template in the string's own buffer, which data() gives
    // as writable.
    if (!mkdtemp(folder.data())) {
        std::perror("treedb_bench: mkdtemp");
        return 1;
    }
    const std::string file = folder + "/bench.db";

    auto start = Clock::now();
    WriteDatabase(file, items);
    const double write = SecondsSince(start);
    std::printf("write %ld items %.3f s\n", items, write);

    start = Clock::now();
    const long read = ReadDatabase(file);
    const double readTime = SecondsSince(start);
    std::printf("read %ld items %.3f s\n", read, readTime);
    std::printf("file %ld bytes\n", static_cast<long>(std::filesystem::file_size(file)));

#ifdef AMB_BENCH_SQLITE
    const std::string sqliteFile = folder + "/bench.sqlite";
    start = Clock::now();
    SqliteWrite(sqliteFile, items);
    const double sqliteWrite = SecondsSince(start);
    std::printf("sqlite write %ld items %.3f s\n", items, sqliteWrite);
    start = Clock::now();
    const long sqliteRead = SqliteRead(sqliteFile, items);
    const double sqliteReadTime = SecondsSince(start);
    std::printf("sqlite read %ld items %.3f s\n", sqliteRead, sqliteReadTime);
    // E.g. SQLite writing in 2.0 s against 0.5 s here prints 4.00x.
    std::printf("speed against sqlite: write %.2fx read %.2fx\n", sqliteWrite / write, sqliteReadTime / readTime);
#endif

    std::filesystem::remove_all(folder);
    // Exits with 1 if the read found a different number of items than were written.
    return read == items ? 0 : 1;
}
