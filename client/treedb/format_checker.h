#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace treedb {

struct CheckOptions {
    // Ring order equals file order: true until members have been moved.
    bool creationOrder = true;
};

// Walks a database file's bytes from the header through every folder, item
// and block, and lists every broken invariant of the format: rings closed
// both ways with one head and one tail, counts and ends that match, record
// positions that match, blocks in file order whose sizes add up, each
// member in one ring only, parents that match, the one root folder. Empty
// when the file is sound. Reads the bytes itself, not through the engine,
// and stays within bounds on any bytes. items, when given, receives the
// number of items reached.
std::vector<std::string> CheckFormat(const std::string &bytes, CheckOptions options = {}, int64_t *items = nullptr);
// The same for a file; one that cannot be read is one problem.
std::vector<std::string> CheckFile(const std::string &path, CheckOptions options = {}, int64_t *items = nullptr);

// The data stream of the item whose module lies at modulePos, its blocks
// joined in ring order.
std::string ItemStream(const std::string &bytes, int64_t modulePos);

// Checks a value table held in an item's stream: header, a one-way ring of
// value records with one first and one last, counts, and value slots that
// lie inside the stream.
std::vector<std::string> CheckValueTable(const std::string &stream);

std::string JoinProblems(const std::vector<std::string> &problems);

// Little-endian fields of a file image, for tests that build or damage files.
int32_t GetI32(const std::string &bytes, int64_t pos);
void SetI32(std::string &bytes, int64_t pos, int32_t value);

}  // namespace treedb
