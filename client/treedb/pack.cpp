// Databases and folders.
#include "client/treedb/treedb_internal.h"
#include "common/encoding.h"
#include "common/texts.h"

using namespace treedb;

namespace {

const char RootFieldName[] = "Default Field";

bool RequireOpen(TTMDB &db)
{
    return db.RecFile.Opened || Fail(db, tsPackNotOpen);
}

// The root folder of a new database: the first member of the root chain.
bool RootFieldCreate(TTMDB &db, DosDateTime now)
{
    if (db.RootModuleCount != 0)
        return Fail(db, tsPathError);
    TField root;
    root.Module.ModuleID = midField;
    root.Module.Name = RootFieldName;
    ChainEnds chain{db.RootModuleCount, db.FirstFieldPos, db.LastFieldPos};
    if (!AppendModule(db, chain, root.Module, FieldRecordSize, now))
        return false;
    db.LastEditTime = now;
    root.HeaderFieldPos = -1;
    root.Message = RootFieldName;
    if (!FieldModuleWrite(db.RecFile, root))
        return Fail(db, root.Status);
    db.DefaultFieldPos = root.Module.Position;
    return true;
}

}  // namespace

bool IsValidName(const std::string &name)
{
    return name.find_first_of("?*/") == std::string::npos;
}

void PackInit(TTMDB &db)
{
    // A file still open is closed; when its cached changes cannot be
    // written, the status says so.
    const bool closed = !db.RecFile.Opened || db.RecFile.RecFileClose();
    static_cast<TPackHeader &>(db) = TPackHeader{};
    db.ReplaceExisting = false;
    db.Modified = false;
    db.FolderNames.clear();
    db.Status = closed ? tsPackOk : tsPackNotOpen;
}

bool PackCreate(TTMDB &db, const std::string &fileName, const std::string &message)
{
    if (db.RecFile.Opened)
        return Fail(db, tsPackRepeatCreate);
    if (!db.RecFile.RecFileCreate(fileName, TRecFileMode::Commit))
        return Fail(db, tsPackCreateError);
    db.FolderNames.clear();
    const DosDateTime now = db.Clock();
    static_cast<TPackHeader &>(db) = TPackHeader{};
    db.PackName = fileName;
    db.PackMessage = message;
    db.MajorVersion = 1;
    db.MinorVersion = 0;
    db.CreateTime = db.LastEditTime = now;
    db.DefaultFieldPos = db.FirstFieldPos = db.LastFieldPos = HeaderSize;
    db.CurrentPosition = HeaderSize;
    db.ReplaceExisting = false;
    db.Modified = true;
    if (!HeaderWrite(db.RecFile, db) || !RootFieldCreate(db, now))
        return false;
    return Succeed(db);
}

bool PackOpen(TTMDB &db, const std::string &fileName)
{
    if (db.RecFile.Opened)
        return Fail(db, tsPackRepeatOpen);
    if (!db.RecFile.RecFileOpen(fileName, TRecFileMode::Commit))
        return Fail(db, tsPackOpenError);
    db.FolderNames.clear();
    if (!HeaderRead(db.RecFile, db))
        return false;
    // The name as it would be stored: a longer one is always cut the same way.
    db.Modified = db.PackName != CutUtf8(fileName, RecStrCapacity);
    db.PackName = fileName;
    db.ReplaceExisting = false;
    return Succeed(db);
}

bool PackClose(TTMDB &db)
{
    if (!db.RecFile.Opened)
        return Fail(db, tsPackNotOpen);
    // The file is closed even when the header cannot be written: the write
    // that failed keeps the file as it was, and a handle left open would
    // keep it locked.
    if (db.Modified) {
        db.LastEditTime = db.Clock();
        db.Modified = false;
        if (!HeaderWrite(db.RecFile, db)) {
            const int32_t code = db.Status;
            db.RecFile.RecFileClose();
            return Fail(db, code);
        }
    }
    if (!db.RecFile.RecFileClose())
        return Fail(db, tsPackNotOpen);
    return Succeed(db);
}

namespace {

// The names of a folder's subfolders, from a walk of its whole chain; false
// when the chain is not sound enough to be sure of them.
bool IndexSubfolders(TTMDB &db, const TField &folder, std::unordered_map<std::string, TFilePos> &names)
{
    TFilePos pos = folder.FirstModulePos;
    for (int32_t i = 0; i < folder.ModuleCount; ++i) {
        TModule member;
        if (!ModuleRead(db.RecFile, pos, member))
            return false;
        const bool last = member.PositionFlags == mfTail || member.PositionFlags == mfSingle;
        if (last != (i == folder.ModuleCount - 1))
            return false;
        if (member.ModuleID == midField && !member.Name.empty())
            names.emplace(UpperAscii(member.Name), member.Position);
        pos = member.NextPos;
    }
    return true;
}

// Folders with few members are searched as they are.
constexpr int32_t IndexFrom = 16;

}  // namespace

namespace treedb {

// The first subfolder in chain order whose name equals name but for the
// letter case, as a folder search with that name finds it.
bool FindSubfolder(TTMDB &db, const TField &folder, const std::string &name, TFilePos &found)
{
    auto known = db.FolderNames.find(folder.Module.Position);
    if (known == db.FolderNames.end() && folder.ModuleCount >= IndexFrom) {
        std::unordered_map<std::string, TFilePos> names;
        if (IndexSubfolders(db, folder, names))
            known = db.FolderNames.emplace(folder.Module.Position, std::move(names)).first;
    }
    if (known == db.FolderNames.end()) {
        TFieldSearch search;
        if (!FieldSearchStart(db, name, midField, folder.Module.Position, search))
            return false;
        found = search.Module.Position;
        return true;
    }
    auto hit = known->second.find(UpperAscii(name));
    if (hit == known->second.end())
        return Fail(db, tsNotFound);
    found = hit->second;
    return true;
}

bool WalkPath(TTMDB &db, const std::string &path, const std::string *createMessage, TField &folder)
{
    if (!RequireOpen(db))
        return false;
    if (!FieldModuleRead(db.RecFile, db.DefaultFieldPos, folder))
        return Fail(db, folder.Status);
    const int count = TokenCount(path, '/');
    std::string rest = path;
    for (int i = 0; i < count; ++i) {
        const std::string component = FirstToken(rest, '/');
        rest = TokenRest(rest, '/');
        if (!IsValidName(component))
            return Fail(db, tsPathError);
        TFilePos found = 0;
        if (FindSubfolder(db, folder, component, found)) {
            if (!FieldModuleRead(db.RecFile, found, folder))
                return Fail(db, folder.Status);
        } else if (db.Status == tsNotFound && createMessage) {
            TField created;
            if (!FieldCreateIn(db, component, folder, *createMessage, db.Clock(), created))
                return false;
            folder = std::move(created);
        } else {
            return false;
        }
    }
    return Succeed(db);
}

bool FieldCreateIn(TTMDB &db, const std::string &name, TField &parent, const std::string &message, DosDateTime now,
                   TField &created)
{
    created = TField{};
    created.Module.ModuleID = midField;
    created.Module.Name = name;
    if (!AppendModule(db, MembersOf(parent), created.Module, FieldRecordSize, now) || !FolderTouch(db, parent, now)) {
        db.FolderNames.clear();
        return false;
    }
    created.HeaderFieldPos = parent.Module.Position;
    created.Message = message;
    if (!FieldModuleWrite(db.RecFile, created)) {
        db.FolderNames.clear();
        return Fail(db, created.Status);
    }
    if (auto known = db.FolderNames.find(parent.Module.Position); known != db.FolderNames.end() && !name.empty())
        known->second.emplace(UpperAscii(name), created.Module.Position);
    return true;
}

}  // namespace treedb

bool PathLocate(TTMDB &db, const std::string &path, TField &field)
{
    return WalkPath(db, path, nullptr, field);
}

bool PathEnsure(TTMDB &db, const std::string &path, const std::string &message)
{
    TField folder;
    if (!WalkPath(db, path, &message, folder))
        return false;
    if (TokenCount(path, '/') > 0)
        db.Modified = true;
    return Succeed(db);
}

bool FieldUpdate(TTMDB &db, const std::string &path, const std::string &childMask, const std::string &newName,
                 const std::string &newMessage)
{
    TField parent;
    TFieldSearch search;
    if (!PathLocate(db, path, parent) || !FieldSearchStart(db, childMask, midField, parent.Module.Position, search))
        return false;
    // The new name must be one that creating a folder could give: valid,
    // not empty, and not taken by another folder beside it.
    if (newName.empty() || !IsValidName(newName))
        return Fail(db, tsPathError);
    const TFilePos childPos = search.Module.Position;
    TFieldSearch namesake;
    if (FieldSearchStart(db, newName, midField, parent.Module.Position, namesake) &&
        namesake.Module.Position != childPos)
        return Fail(db, tsPathError);
    if (namesake.Status != tsModuleOk && namesake.Status != tsNotFound)
        return false;
    TField child;
    if (!FieldModuleRead(db.RecFile, childPos, child))
        return Fail(db, child.Status);
    child.Module.Name = newName;
    child.Message = newMessage;
    db.FolderNames.clear();
    if (!FieldModuleWrite(db.RecFile, child))
        return Fail(db, child.Status);
    return Succeed(db);
}

bool ModulesMove(TTMDB &db, const std::string &fromPath, const std::string &mask, const std::string &toPath,
                 int32_t moduleID)
{
    TField source, destination;
    if (!PathLocate(db, fromPath, source) || !PathLocate(db, toPath, destination))
        return false;
    const TFilePos destinationPos = destination.Module.Position;
    if (source.Module.Position == destinationPos)
        return Fail(db, tsPathError);
    const DosDateTime now = db.Clock();
    TFieldSearch search;
    bool hit = FieldSearchStart(db, mask, moduleID, source.Module.Position, search);
    if (!hit)
        return false;
    // The search goes on from the member after each one moved: the members
    // before it did not fit, so this is the same as starting over.
    while (hit) {
        TModule member = search.Module;
        bool intoItself = false;
        if (member.ModuleID == midField && !FolderWithin(db, member.Position, destinationPos, intoItself))
            return false;
        if (intoItself)
            return Fail(db, tsPathError);
        if (!UnlinkModule(db, source, member.Position, now))
            return false;
        // Read afresh: unlinking may have changed the destination's own links.
        TField target;
        if (!FieldModuleRead(db.RecFile, destinationPos, target))
            return Fail(db, target.Status);
        if (!RelinkModule(db, member, target, now))
            return false;
        hit = FieldSearchNext(db, search);
    }
    if (search.Status != tsNotFound)
        return false;
    return Succeed(db);
}
