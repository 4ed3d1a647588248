#pragma once
#include <QIcon>
#include <QTimer>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "client/local/local_volumes.h"

// Which folders the tree shows, by attribute (a set of these bits).
enum TDirAttr : unsigned {
    dtReadOnly = 0x01,
    dtHidden = 0x02,
    dtSystem = 0x04,
    dtArchive = 0x08,
    dtNormal = 0x10,
    dtAll = 0x20,
};
using TDirType = unsigned;

// One step of a folder enumeration: the entry found, with the faXxx bits of
// a search (faDirectory for a folder or a link to one, faHidden for a name
// that begins with "."). Handle belongs to the enumerator.
struct TDirRec {
    int32_t Attr = 0;
    std::string Name;
    std::shared_ptr<void> Handle;
};

// The tree of local folders: "/", the home folder and the mounted volumes as
// top-level entries, folders below them, read lazily. A node is read only
// when it is expanded; each node shows an expand button ("**" placeholder
// child) only when it has, or may have, subfolders. Network and removable
// volumes get their button without being touched. Selection changes are
// reported 200 ms later, so that moving through the tree with the keys
// does not list every folder passed.
class TDirTree : public QTreeWidget {
    Q_OBJECT
public:
    // Enumerates folder (with its trailing "/"): first is true for the first
    // step; returns 0 while an entry was placed in rec, non-zero at the end.
    using FindDirEvent = std::function<int(TDirTree &sender, const std::string &folder, TDirRec &rec, bool first)>;
    // May refuse a folder (full path with "/") before it is added.
    using AddDirEvent = std::function<void(TDirTree &sender, const std::string &path, bool &doAdd)>;
    using NodeEvent = std::function<void(TDirTree &sender, QTreeWidgetItem *node)>;

    static constexpr int kChangeDelayMs = 200;
    static constexpr const char *kPlaceholder = "**";

    explicit TDirTree(QWidget *parent = nullptr);
    ~TDirTree() override;

    // The selected folder with its trailing "/"; "?" when nothing is selected.
    std::string Directory() const;
    // Selects the folder of path, reading and expanding the nodes on the way.
    // "?" changes nothing; an empty path throws std::invalid_argument
    // ("Invalid Directory Name"). A path that does not exist selects "/".
    // Letter case: an exact name wins, else one that differs only in ASCII case.
    void SetDirectory(const std::string &path);
    // Reads the top-level entries again and selects the same folder, or the
    // nearest existing folder above it, or a fallback.
    void Reload();
    // Reads the top-level entries; nothing is selected afterwards.
    void ReadDrives();
    bool Ready() const { return ready_; }

    bool ReadOnStart() const { return readOnStart_; }
    void SetReadOnStart(bool on) { readOnStart_ = on; }
    TDirType DirType() const { return dirType_; }
    void SetDirType(TDirType type);
    bool AllowNetwork() const { return allowNetwork_; }
    void SetAllowNetwork(bool on);
    bool GoBelowRecycleBin() const { return goBelowRecycleBin_; }
    void SetGoBelowRecycleBin(bool on);
    bool FastLoad() const { return fastLoad_; }
    void SetFastLoad(bool on) { fastLoad_ = on; }

    FindDirEvent OnFindDir;
    AddDirEvent OnAddDir;
    NodeEvent OnGetIcon;
    NodeEvent OnDeleteItem;

    // The top-level entries; SystemVolumes() unless replaced (tests).
    void SetVolumeSource(VolumeSource source);

    // The data of a node: its real path with "/" (empty for a placeholder)
    // and whether its children were read.
    static std::string NodePath(const QTreeWidgetItem *node);
    static bool NodeRead(const QTreeWidgetItem *node);
    // Reads the children of a node that was not read yet.
    void ReadNode(QTreeWidgetItem *node);
    // The node of a folder that is already in the tree, or nullptr.
    QTreeWidgetItem *FindNode(const std::string &path) const;
    // The top-level entry that holds path (the longest matching prefix).
    QTreeWidgetItem *TopLevelOf(const std::string &path) const;
    // The folder last selected below a top-level entry.
    std::string LastVisited(const std::string &entryPath) const;

    // Reports a selection change that is still waiting for its delay now;
    // false when none waits.
    bool FirePendingChange();
    bool ChangePending() const { return changeTimer_.isActive(); }

    // The platform enumeration used when OnFindDir is not set.
    static int PlatformFindDir(const std::string &folder, TDirRec &rec, bool first);
    // True when path lies inside a trash folder (not the trash folder itself).
    static bool IsBelowTrash(const std::string &path);

signals:
    // The selected folder changed (reported after the delay).
    void DirTreeChange();
    // The mouse moved onto the node of this folder.
    void DirectoryHovered(const QString &folder);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Found {
        std::string name;
        std::string key;  // for the case-insensitive order
    };
    int FindDir(const std::string &folder, TDirRec &rec, bool first);
    bool AcceptsByPath(const std::string &path);
    bool Accepts(const std::string &path, int32_t attr);
    bool HasSubfolder(const std::string &folder);
    QTreeWidgetItem *NewNode(const std::string &path, const QString &text, const QIcon &icon);
    void AddPlaceholder(QTreeWidgetItem *node, const char *text);
    void DeleteChildren(QTreeWidgetItem *node);
    void RaiseDelete(QTreeWidgetItem *node);
    QTreeWidgetItem *FindChild(QTreeWidgetItem *node, const std::string &name) const;
    // Selects the node of an existing folder; false when a part of the path
    // is not in the tree (the selection then stays).
    bool SelectPath(const std::string &path);
    bool IsOnNetworkVolume(const std::string &path) const;
    void SelectionChanged(QTreeWidgetItem *current);

    bool readOnStart_ = true;
    TDirType dirType_ = dtNormal | dtAll;
    bool allowNetwork_ = true;
    bool goBelowRecycleBin_ = true;
    bool fastLoad_ = false;
    bool ready_ = false;
    VolumeSource volumeSource_;
    std::vector<TVolume> volumes_;
    std::map<std::string, std::string> lastVisited_;
    QTimer changeTimer_;
    QIcon folderIcon_;
    QIcon driveIcon_;
    QIcon networkIcon_;
    QIcon rootIcon_;
};
