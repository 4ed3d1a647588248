#pragma once
#include <gtest/gtest.h>

#include "client/treedb/format_checker.h"
#include "client/treedb/treedb.h"
#include "tests/support/temp_dir.h"

namespace treedb_test {

using namespace treedb;

// 15 January 2000, 10:30:00.
constexpr DosDateTime kStamp = 0x282F53C0;

// A database in a fresh folder with a fixed clock; Reopen() closes it,
// checks the file against the format and opens it again.
class TreeDbTest : public ::testing::Test {
protected:
    TreeDbTest()
    {
        db.Clock = [] { return kStamp; };
    }

    void Create() { ASSERT_TRUE(PackCreate(db, name, "test")) << PackStatusText(db.Status); }

    void Close(CheckOptions options = {})
    {
        ASSERT_TRUE(PackClose(db)) << db.Status;
        const std::vector<std::string> problems = CheckFile(name, options);
        EXPECT_TRUE(problems.empty()) << JoinProblems(problems);
    }

    void Reopen(CheckOptions options = {})
    {
        Close(options);
        ASSERT_TRUE(PackOpen(db, name)) << db.Status;
    }

    std::string Bytes() const { return amb::test::readFile(name); }

    // Creates an item holding `data` and closes it; returns its module position.
    TFilePos AddItem(const std::string &path, const std::string &itemName, const std::string &data, int32_t tag = 2)
    {
        TTMDBItemHandle handle;
        EXPECT_TRUE(ItemCreate(db, path, itemName, "", handle, tag)) << db.Status;
        EXPECT_TRUE(ItemWrite(db, handle, data.size(), data.data())) << db.Status;
        EXPECT_TRUE(ItemClose(db, handle)) << db.Status;
        return handle.Item.Module.Position;
    }

    std::string ReadItem(const std::string &path, const std::string &itemName, int32_t tag = 2)
    {
        TTMDBItemHandle handle;
        if (!ItemOpen(db, path, itemName, handle, tag))
            return "<" + std::to_string(db.Status) + ">";
        std::string data(handle.Item.DataSize, '\0');
        EXPECT_TRUE(ItemRead(db, handle, data.size(), data.data())) << db.Status;
        EXPECT_TRUE(ItemClose(db, handle));
        return data;
    }

    // Names of the members of one kind in a folder, in ring order.
    std::vector<std::string> Members(const std::string &path, int32_t moduleID, const std::string &mask = "*")
    {
        std::vector<std::string> names;
        TTMDBSearchModule cursor;
        for (bool hit = ModuleFindFirst(db, path, mask, moduleID, cursor); hit; hit = ModuleFindNext(db, cursor))
            names.push_back(cursor.Name);
        return names;
    }

    amb::test::TempDir dir;
    std::string name = dir.path() + "test.db";
    TTMDB db;
};

}  // namespace treedb_test
