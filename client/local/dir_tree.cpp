/*
 * Builds a folder tree that is read only as far as the user opens it. ReadDrives fills the
 * top-level entries from the volume source. ReadNode lists one folder's accepted subfolders when
 * its node is expanded, and SelectPath walks a clean path down from its top-level entry, reading
 * and expanding each node it passes. Each node stores its real path and a read flag in item data,
 * and a child without a path is a placeholder that only gives its parent an expand button. Every
 * entry found by FindDir must pass the trash, OnAddDir and attribute filters in Accepts. Each
 * selection change records the last folder for its top-level entry and restarts a single-shot
 * timer whose timeout emits DirTreeChange.
 */
#include "client/local/dir_tree.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QShowEvent>
#include <algorithm>
#include <climits>
#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "common/find.h"
#include "common/paths.h"
#include "common/texts.h"

namespace {

// Item data roles: the node's path kept as raw bytes, so a name that is not valid text keeps its
// exact bytes, and whether the node's children have been read.
constexpr int kPathRole = Qt::UserRole;
constexpr int kReadRole = Qt::UserRole + 1;

// stat follows links, so a link to a folder counts as a folder; any stat failure gives false.
bool IsFolder(const std::string &path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The absolute form of path with "." and ".." parts and doubled "/"
// removed; the case of every name is kept. Ends with "/".
std::string CleanFolderPath(const std::string &path)
{
    const std::string absolute = AbsolutePath(path);
    std::vector<std::string> parts;
    size_t start = 0;
    // The test uses <= so that the part after the last "/" is also taken. A ".." at the root has
    // nothing to drop and is ignored. Example: "/usr//lib/../bin" gives the parts usr and lib,
    // then pops lib, then adds bin, which yields "/usr/bin/".
    while (start <= absolute.size()) {
        size_t end = absolute.find('/', start);
        if (end == std::string::npos)
            end = absolute.size();
        const std::string part = absolute.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string clean = "/";
    for (const std::string &part : parts)
        clean += part + "/";
    return clean;
}

// The existing folder that path names, with each name in the case it has on
// disk: an exact name wins, else the first one (in name order) that differs
// only in ASCII case. Empty when there is none.
std::string RealCaseFolder(const std::string &cleanPath)
{
    std::string real = "/";
    size_t start = 1;
    // The loop starts after the leading "/". cleanPath always ends with "/", so find always
    // succeeds, and each pass resolves one name against the part already resolved in real.
    while (start < cleanPath.size()) {
        const size_t end = cleanPath.find('/', start);
        const std::string name = cleanPath.substr(start, end - start);
        start = end + 1;
        // An existing folder with exactly this name costs one stat and no directory scan.
        if (IsFolder(real + name)) {
            real += name + "/";
            continue;
        }
        const std::string wanted = UpperAscii(name);
        std::string match;
        // Of the entries that equal name in ASCII upper case and are folders, the smallest by
        // bytes wins. For example, if both "Docs" and "DOCS" exist, "DOCS" is chosen. A folder
        // that cannot be opened yields no match.
        if (DIR *dir = ::opendir(real.c_str())) {
            while (const dirent *entry = ::readdir(dir)) {
                const std::string candidate = entry->d_name;
                if (UpperAscii(candidate) == wanted && IsFolder(real + candidate) &&
                    (match.empty() || candidate < match))
                    match = candidate;
            }
            ::closedir(dir);
        }
        // One name that cannot be resolved fails the whole path.
        if (match.empty())
            return {};
        real += match + "/";
    }
    return real;
}

// Decodes the raw name bytes with Qt's file-name encoding for display.
QString DisplayName(const std::string &name)
{
    return QFile::decodeName(QByteArray::fromStdString(name));
}

// Owns the open directory stream through the shared_ptr in TDirRec::Handle. The stream is closed
// when the last owner drops it, including when a caller such as HasSubfolder stops before the end.
struct DirHandle {
    DIR *dir = nullptr;
    std::string folder;
    ~DirHandle()
    {
        if (dir != nullptr)
            ::closedir(dir);
    }
};

}  // namespace

TDirTree::TDirTree(QWidget *parent) : QTreeWidget(parent), volumeSource_(SystemVolumes)
{
    setHeaderHidden(true);
    setSortingEnabled(false);  // the tree orders its nodes itself
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    QFileIconProvider icons;
    folderIcon_ = icons.icon(QFileIconProvider::Folder);
    driveIcon_ = icons.icon(QFileIconProvider::Drive);
    networkIcon_ = icons.icon(QFileIconProvider::Network);
    rootIcon_ = icons.icon(QFileIconProvider::Computer);
    // The timer is restarted on each selection change, so a burst of changes ends in a single
    // DirTreeChange.
    changeTimer_.setSingleShot(true);
    changeTimer_.setInterval(kChangeDelayMs);
    connect(&changeTimer_, &QTimer::timeout, this, &TDirTree::DirTreeChange);
    // Expanding a node that has not been read replaces its placeholder with the real subfolders.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *node) {
        if (!NodeRead(node))
            ReadNode(node);
    });
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { SelectionChanged(current); });
    // Placeholders have no path, so hovering over one emits nothing.
    connect(this, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem *node, int) {
        const std::string path = NodePath(node);
        if (!path.empty())
            emit DirectoryHovered(QFile::decodeName(QByteArray::fromStdString(path)));
    });
}

TDirTree::~TDirTree() = default;

std::string TDirTree::NodePath(const QTreeWidgetItem *node)
{
    // A placeholder has no path role, so it also yields an empty string.
    return node == nullptr ? std::string() : node->data(0, kPathRole).toByteArray().toStdString();
}

bool TDirTree::NodeRead(const QTreeWidgetItem *node)
{
    return node != nullptr && node->data(0, kReadRole).toBool();
}

void TDirTree::SetVolumeSource(VolumeSource source)
{
    volumeSource_ = std::move(source);
}

void TDirTree::SetDirType(TDirType type)
{
    if (type == dirType_)
        return;
    dirType_ = type;
    // Before the first ReadDrives the new value is only stored, and the first read applies it.
    if (ready_)
        Reload();
}

void TDirTree::SetAllowNetwork(bool on)
{
    if (on == allowNetwork_)
        return;
    allowNetwork_ = on;
    if (ready_)
        Reload();
}

void TDirTree::SetGoBelowRecycleBin(bool on)
{
    if (on == goBelowRecycleBin_)
        return;
    goBelowRecycleBin_ = on;
    if (ready_)
        Reload();
}

int TDirTree::PlatformFindDir(const std::string &folder, TDirRec &rec, bool first)
{
    if (first) {
        auto handle = std::make_shared<DirHandle>();
        handle->folder = folder;
        handle->dir = ::opendir(folder.c_str());
        if (handle->dir == nullptr)
            return 1;
        // The stream is kept in rec, so the calls with first false continue it.
        rec.Handle = handle;
    }
    // Every call after the first finds the stream stored by the first call; once the stream has
    // ended, further calls return 1.
    auto *handle = static_cast<DirHandle *>(rec.Handle.get());
    if (handle == nullptr || handle->dir == nullptr)
        return 1;
    while (const dirent *entry = ::readdir(handle->dir)) {
        rec.Name = entry->d_name;
        bool folderEntry = entry->d_type == DT_DIR;
        // A link to a folder shows as a folder; only links and unknown
        // types need a look at the entry itself.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            folderEntry = IsFolder(handle->folder + rec.Name);
        // An entry that is not a folder gets faArchive.
        rec.Attr = folderEntry ? faDirectory : faArchive;
        // The "." and ".." entries are marked hidden too; callers skip them by name.
        if (rec.Name[0] == '.')
            rec.Attr |= faHidden;
        return 0;
    }
    // At the end of the stream the handle is released, which closes the directory.
    rec.Handle.reset();
    return 1;
}

int TDirTree::FindDir(const std::string &folder, TDirRec &rec, bool first)
{
    // A set OnFindDir replaces the platform enumeration completely.
    return OnFindDir ? OnFindDir(*this, folder, rec, first) : PlatformFindDir(folder, rec, first);
}

bool TDirTree::IsBelowTrash(const std::string &path)
{
    const std::string folder = AddBackslash(path);
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const std::string homeTrash =
        AddBackslash(dataHome.isEmpty() ? AddBackslash(QDir::homePath().toStdString()) + ".local/share"
                                        : dataHome.toStdString()) +
        "Trash/";
    // Example: with HOME "/home/u" and no XDG_DATA_HOME, the trash is
    // "/home/u/.local/share/Trash/". "/home/u/.local/share/Trash/files/" lies below it, but the
    // trash folder itself is not longer than that path and so gives false.
    if (folder.size() > homeTrash.size() && folder.starts_with(homeTrash))
        return true;
    // A volume's own trash: ".Trash-<uid>" or ".Trash/<uid>" at its root.
    for (const std::string &marker : {"/.Trash-" + std::to_string(::getuid()) + "/", std::string("/.Trash/")}) {
        const size_t at = folder.find(marker);
        // Something must follow the marker. With uid 1000, "/media/usb/.Trash-1000/files/" gives
        // true and "/media/usb/.Trash-1000/" does not. "/.Trash/" matches the per-user folder
        // below it, such as "/media/usb/.Trash/1000/".
        if (at != std::string::npos && at + marker.size() < folder.size())
            return true;
    }
    return false;
}

bool TDirTree::AcceptsByPath(const std::string &path)
{
    if (!goBelowRecycleBin_ && IsBelowTrash(path))
        return false;
    // The handler receives true and may clear it to refuse the folder.
    bool doAdd = true;
    if (OnAddDir)
        OnAddDir(*this, path, doAdd);
    return doAdd;
}

// Path checks come first. With dtAll every folder passes. Otherwise hidden folders need dtHidden,
// and other folders need dtNormal: dtNormal alone drops hidden folders, and dtHidden alone keeps
// only hidden ones.
bool TDirTree::Accepts(const std::string &path, int32_t attr)
{
    if (!AcceptsByPath(path))
        return false;
    if (dirType_ & dtAll)
        return true;
    const bool hidden = attr & faHidden;
    if (hidden && !(dirType_ & dtHidden))
        return false;
    return (dirType_ & dtNormal) || hidden;
}

bool TDirTree::HasSubfolder(const std::string &folder)
{
    TDirRec rec;
    // The search stops at the first accepted subfolder, so a folder without one is scanned to its
    // end.
    for (int result = FindDir(folder, rec, true); result == 0; result = FindDir(folder, rec, false)) {
        if ((rec.Attr & faDirectory) && rec.Name != "." && rec.Name != ".." &&
            Accepts(folder + rec.Name + "/", rec.Attr))
            return true;
    }
    return false;
}

QTreeWidgetItem *TDirTree::NewNode(const std::string &path, const QString &text, const QIcon &icon)
{
    // The caller adds the new item to the tree, which then owns it; it starts unread.
    auto *node = new QTreeWidgetItem;
    node->setText(0, text);
    node->setIcon(0, icon);
    node->setData(0, kPathRole, QByteArray::fromStdString(path));
    node->setData(0, kReadRole, false);
    return node;
}

void TDirTree::AddPlaceholder(QTreeWidgetItem *node, const char *text)
{
    // A child without a path role. Its text is "**", or empty for the volumes in ReadDrives that
    // are not scanned.
    auto *placeholder = new QTreeWidgetItem;
    placeholder->setText(0, QString::fromLatin1(text));
    node->addChild(placeholder);
}

void TDirTree::RaiseDelete(QTreeWidgetItem *node)
{
    if (!OnDeleteItem)
        return;
    // Children are reported before their parent, placeholders included; without a handler nothing
    // is walked.
    for (int i = 0; i < node->childCount(); ++i)
        RaiseDelete(node->child(i));
    OnDeleteItem(*this, node);
}

void TDirTree::DeleteChildren(QTreeWidgetItem *node)
{
    // The children are detached first, so each is reported and deleted while it is no longer in
    // the tree.
    const QList<QTreeWidgetItem *> children = node->takeChildren();
    for (QTreeWidgetItem *child : children) {
        RaiseDelete(child);
        delete child;
    }
}

void TDirTree::ReadDrives()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setUpdatesEnabled(false);
    const bool wasBlocked = blockSignals(true);  // emptying the tree is no selection change
    while (topLevelItemCount() > 0) {
        QTreeWidgetItem *node = takeTopLevelItem(0);
        RaiseDelete(node);
        delete node;
    }
    blockSignals(wasBlocked);
    // The volume list is fetched again on every read. volumes_ keeps all of them, the skipped ones
    // too, for IsOnNetworkVolume.
    volumes_ = volumeSource_();
    // The working directory is taken before any node is added; only the first read uses it.
    const std::string cwd = CleanFolderPath(".");
    for (const TVolume &volume : volumes_) {
        // Volumes get only the path filters, because no attributes are enumerated for them.
        if ((volume.Type == TVolume::Network && !allowNetwork_) || !AcceptsByPath(volume.Path))
            continue;
        const QIcon &icon = volume.Type == TVolume::Network ? networkIcon_
            : volume.Type == TVolume::Root                  ? rootIcon_
            : volume.Type == TVolume::Home                  ? folderIcon_
                                                            : driveIcon_;
        QTreeWidgetItem *node = NewNode(volume.Path, volume.Label, icon);
        node->setToolTip(0, DisplayName(volume.Path));
        addTopLevelItem(node);
        // Network and removable volumes are never touched before the user
        // opens them: a dead mount must not freeze the window.
        if (fastLoad_ || volume.Type == TVolume::Network || volume.Type == TVolume::Removable)
            AddPlaceholder(node, "");
        else if (HasSubfolder(volume.Path))
            AddPlaceholder(node, kPlaceholder);
        if (OnGetIcon)
            OnGetIcon(*this, node);
        // try_emplace keeps a folder that was remembered before a reload. A new entry starts with
        // its own path.
        lastVisited_.try_emplace(volume.Path, volume.Path);
    }
    // On the first read only, the entry that holds the working directory remembers it. Example:
    // with cwd "/home/u/src/" and the entries "/" and "/home/u/", "/home/u/" has the longer prefix
    // and is chosen.
    if (QTreeWidgetItem *entry = TopLevelOf(cwd); entry != nullptr && !ready_)
        lastVisited_[NodePath(entry)] = cwd;
    // From here on the setters reload and SelectionChanged records visited folders.
    ready_ = true;
    setUpdatesEnabled(true);
    if (currentItem() != nullptr)
        scrollToItem(currentItem(), QAbstractItemView::PositionAtTop);
    QApplication::restoreOverrideCursor();
}

void TDirTree::ReadNode(QTreeWidgetItem *node)
{
    const std::string folder = NodePath(node);
    // Placeholders (empty path) and nodes that were already read are left alone.
    if (folder.empty() || NodeRead(node))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DeleteChildren(node);
    // The node is marked read before the scan, so a folder that cannot be opened is left with no
    // children and is not scanned again.
    node->setData(0, kReadRole, true);
    std::vector<Found> found;
    TDirRec rec;
    for (int result = FindDir(folder, rec, true); result == 0; result = FindDir(folder, rec, false)) {
        if ((rec.Attr & faDirectory) && rec.Name != "." && rec.Name != ".." &&
            Accepts(folder + rec.Name + "/", rec.Attr))
            found.push_back({rec.Name, UpperAscii(rec.Name)});
    }
    // Sorted by the upper-case key, with ties broken by exact bytes. Example: "b", "a" and "A"
    // become "A", "a", "b".
    std::sort(found.begin(), found.end(),
              [](const Found &a, const Found &b) { return a.key != b.key ? a.key < b.key : a.name < b.name; });
    QList<QTreeWidgetItem *> children;
    children.reserve(static_cast<qsizetype>(found.size()));
    for (const Found &entry : found) {
        const std::string path = folder + entry.name + "/";
        QTreeWidgetItem *child = NewNode(path, DisplayName(entry.name), folderIcon_);
        child->setToolTip(0, DisplayName(path));
        // Each child is scanned for a subfolder of its own, so reading a node opens every child
        // folder once.
        if (HasSubfolder(path))
            AddPlaceholder(child, kPlaceholder);
        children.push_back(child);
    }
    node->addChildren(children);
    // Icons are requested after insertion, so every child already has its parent.
    if (OnGetIcon) {
        for (QTreeWidgetItem *child : children)
            OnGetIcon(*this, child);
    }
    QApplication::restoreOverrideCursor();
}

QTreeWidgetItem *TDirTree::TopLevelOf(const std::string &path) const
{
    // Longest prefix wins. Example: for "/home/u/x/", of the entries "/" and "/home/u/" the second
    // is chosen.
    const std::string folder = AddBackslash(path);
    QTreeWidgetItem *best = nullptr;
    size_t bestLength = 0;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = topLevelItem(i);
        const std::string entry = NodePath(node);
        if (folder.starts_with(entry) && entry.size() > bestLength) {
            best = node;
            bestLength = entry.size();
        }
    }
    return best;
}

QTreeWidgetItem *TDirTree::FindChild(QTreeWidgetItem *node, const std::string &name) const
{
    const std::string exact = NodePath(node) + name + "/";
    const std::string folded = UpperAscii(exact);
    QTreeWidgetItem *caseless = nullptr;
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem *child = node->child(i);
        const std::string path = NodePath(child);
        // An exact path returns at once. Otherwise the first child equal in ASCII upper case is
        // used, and placeholders are skipped.
        if (path == exact)
            return child;
        if (caseless == nullptr && !path.empty() && UpperAscii(path) == folded)
            caseless = child;
    }
    return caseless;
}

QTreeWidgetItem *TDirTree::FindNode(const std::string &path) const
{
    const std::string folder = CleanFolderPath(path);
    QTreeWidgetItem *node = TopLevelOf(folder);
    if (node == nullptr)
        return nullptr;
    // Looks only at loaded nodes and reads nothing; the walk stops with nullptr at the first name
    // that is not in the tree.
    size_t start = NodePath(node).size();
    while (node != nullptr && start < folder.size()) {
        const size_t end = folder.find('/', start);
        node = FindChild(node, folder.substr(start, end - start));
        start = end + 1;
    }
    return node;
}

bool TDirTree::SelectPath(const std::string &path)
{
    QTreeWidgetItem *node = TopLevelOf(path);
    if (node == nullptr)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // path must be in the clean form that ends with "/". Example: "/home/u/a/b/" under the entry
    // "/home/u/" starts at offset 8, then reads, expands and steps into "a" and then "b".
    size_t start = NodePath(node).size();
    while (node != nullptr && start < path.size()) {
        ReadNode(node);
        node->setExpanded(true);
        const size_t end = path.find('/', start);
        node = FindChild(node, path.substr(start, end - start));
        start = end + 1;
    }
    if (node != nullptr) {
        setCurrentItem(node);
        scrollToItem(node, QAbstractItemView::PositionAtTop);
    }
    QApplication::restoreOverrideCursor();
    // On failure the current item has not been changed.
    return node != nullptr;
}

bool TDirTree::IsOnNetworkVolume(const std::string &path) const
{
    const TVolume *best = nullptr;
    for (const TVolume &volume : volumes_) {
        // The volume with the longest matching path decides.
        if (path.starts_with(volume.Path) && (best == nullptr || volume.Path.size() > best->Path.size()))
            best = &volume;
    }
    return best != nullptr && best->Type == TVolume::Network;
}

void TDirTree::SetDirectory(const std::string &path)
{
    if (path.empty())
        throw std::invalid_argument("Invalid Directory Name");
    if (path == "?")
        return;
    // Calling before the tree was read reads the drives first.
    if (!ready_)
        ReadDrives();
    std::string folder = RealCaseFolder(CleanFolderPath(path));
    if (folder.empty())
        folder = "/";
    // When network volumes are not allowed, a folder on one is replaced by the home folder.
    if (!allowNetwork_ && IsOnNetworkVolume(folder))
        folder = AddBackslash(QDir::homePath().toStdString());
    SelectPath(folder);
}

std::string TDirTree::Directory() const
{
    const std::string path = NodePath(currentItem());
    return path.empty() ? std::string("?") : AddBackslash(path);
}

std::string TDirTree::LastVisited(const std::string &entryPath) const
{
    const auto found = lastVisited_.find(entryPath);
    return found == lastVisited_.end() ? entryPath : found->second;
}

void TDirTree::Reload()
{
    // Taken before ReadDrives clears every node.
    const std::string remembered = Directory();
    ReadDrives();
    if (remembered != "?") {
        // A folder that vanished gives way to the nearest one above it.
        std::string folder = RealCaseFolder(CleanFolderPath(remembered));
        // Each pass drops the last name of the remembered path until an existing folder or a drive
        // root is reached.
        for (std::string up = CleanFolderPath(remembered); folder.empty() && !IsDriveRoot(up);) {
            up = ExtractFilePath(RemoveBackslash(up));
            folder = RealCaseFolder(up);
        }
        if (!folder.empty() && (allowNetwork_ || !IsOnNetworkVolume(folder)))
            SelectPath(folder);
        // If that folder could not be selected, the top-level entry holding the old path is
        // selected.
        if (currentItem() == nullptr) {
            if (QTreeWidgetItem *entry = TopLevelOf(remembered))
                setCurrentItem(entry);
        }
    }
    if (currentItem() != nullptr || topLevelItemCount() == 0)
        return;
    // Fallback: the first entry with no expand button or with its children already read; if none
    // qualifies, the last entry.
    QTreeWidgetItem *root = topLevelItem(topLevelItemCount() - 1);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = topLevelItem(i);
        if (node->childCount() == 0 || NodeRead(node)) {
            root = node;
            break;
        }
    }
    const std::string last = LastVisited(NodePath(root));
    // If the entry's last visited folder is gone or cannot be selected, the entry itself is
    // selected and the change is reported at once.
    if (!IsFolder(last) || !SelectPath(RealCaseFolder(CleanFolderPath(last)))) {
        setCurrentItem(root);
        FirePendingChange();
    }
}

void TDirTree::SelectionChanged(QTreeWidgetItem *current)
{
    const std::string path = NodePath(current);
    // Folders are recorded only after the first read and only for nodes with a path, but every
    // change, null included, restarts the timer.
    if (ready_ && !path.empty()) {
        if (QTreeWidgetItem *entry = TopLevelOf(path))
            lastVisited_[NodePath(entry)] = path;
    }
    changeTimer_.start();
}

bool TDirTree::FirePendingChange()
{
    if (!changeTimer_.isActive())
        return false;
    // The timer is stopped first, so its timeout does not report the same change a second time.
    changeTimer_.stop();
    emit DirTreeChange();
    return true;
}

void TDirTree::showEvent(QShowEvent *event)
{
    // The first show reads the drives when ReadOnStart is set.
    if (readOnStart_ && !ready_)
        ReadDrives();
    QTreeWidget::showEvent(event);
}
