/*
 * Holds the task-monitor rows in append-only slots, where a removed row leaves a dead slot behind.
 * A Fenwick tree of live counts turns a slot into a view position and back, and a multimap from
 * file name and both directories to slot numbers finds rows without a scan. Every change tells the
 * views through begin/end insert or remove calls or dataChanged. Compact renumbers the slots only
 * at the end of a public call, once no slot number is held any more.
 */
#include "client/transfers/task_monitor.h"

#include <algorithm>
#include <functional>

namespace {

const char *const kFinished = "完成！";

// The lowest set bit of i, the span of a Fenwick node, e.g. 12 gives 4.
size_t LowBit(size_t i)
{
    return i & (~i + 1);
}

}  // namespace

TaskMonitorModel::TaskMonitorModel(QObject *parent) : QAbstractTableModel(parent)
{ }

// The '\0' separators keep the field boundaries, so name "ab" with directory "c" and name "a" with
// directory "bc" give two keys.
std::string TaskMonitorModel::Key(const std::string &name, const std::string &localDir, const std::string &remoteDir)
{
    std::string key;
    key.reserve(name.size() + localDir.size() + remoteDir.size() + 2);
    key += name;
    key += '\0';
    key += localDir;
    key += '\0';
    key += remoteDir;
    return key;
}

void TaskMonitorModel::FenwickAdd(size_t slot, int delta)
{
    // Node i covers slots up to i - 1, so every node whose range contains this slot takes the
    // change.
    for (size_t i = slot + 1; i < tree_.size(); i += LowBit(i))
        tree_[i] += delta;
}

// The sum of tree_[1..slot] counts the live rows in slots 0 to slot-1. With slot 1 dead of four,
// PositionOf(3) = tree_[3] + tree_[2] = 1 + 1 = 2.
int TaskMonitorModel::PositionOf(size_t slot) const
{
    int sum = 0;
    for (size_t i = slot; i > 0; i -= LowBit(i))
        sum += tree_[i];
    return sum;
}

size_t TaskMonitorModel::SlotAt(int position) const
{
    // The slot of the (position+1)-th live row, by descent through the tree.
    const size_t n = tree_.size() - 1;
    size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    size_t at = 0;
    // It keeps the largest prefix whose sum is below remaining. With slot 0 dead and slots 1 and 2
    // live (tree 0,1,1), position 1 takes step 2 to at 2 and stops there, so slot 2 is returned.
    int remaining = position + 1;
    for (; step > 0; step /= 2) {
        if (at + step <= n && tree_[at + step] < remaining) {
            at += step;
            remaining -= tree_[at];
        }
    }
    return at;  // 1-based at + 1, so 0-based at
}

void TaskMonitorModel::Append(Row row)
{
    // tree_[0] is never read; it only makes the tree 1-based.
    if (tree_.empty())
        tree_.push_back(0);
    const size_t slot = slots_.size();
    index_.emplace(Key(row.Name, row.LocalDir, row.RemoteDir), slot);
    slots_.push_back(Slot{std::move(row), true});
    // The new node covers the range (i - lowbit(i), i]: its own row and the
    // nodes that end inside that range.
    const size_t i = slot + 1;
    // With i = 4 the node covers slots 1 to 4, so it adds tree_[3], then tree_[2], and stops at j
    // = 0. Dead slots already count 0 in those nodes.
    int sum = 1;
    for (size_t j = i - 1; j > i - LowBit(i); j -= LowBit(j))
        sum += tree_[j];
    tree_.push_back(sum);
    ++live_;
}

void TaskMonitorModel::AddTaskRow(const std::string &name, const std::string &status, int state, int icon,
                                  const std::string &localDir, const std::string &remoteDir)
{
    // New rows always go after the last live row, so their position is live_.
    beginInsertRows(QModelIndex(), live_, live_);
    Append(Row{name, status, remoteDir, localDir, state, icon});
    endInsertRows();
}

void TaskMonitorModel::Bury(size_t slot)
{
    // The index key is built from the row's data, so it must be erased before the data is reset.
    EraseIndex(slot);
    Slot &s = slots_[slot];
    s.Live = false;
    s.Data = Row();
    FenwickAdd(slot, -1);
    --live_;
}

void TaskMonitorModel::EraseIndex(size_t slot)
{
    const Row &row = slots_[slot].Data;
    // Several slots can share one key, for instance one file with two statuses, so only the entry
    // of this slot goes.
    auto [first, last] = index_.equal_range(Key(row.Name, row.LocalDir, row.RemoteDir));
    for (auto it = first; it != last; ++it) {
        if (it->second == slot) {
            index_.erase(it);
            return;
        }
    }
}

void TaskMonitorModel::RowChanged(size_t slot)
{
    const int position = PositionOf(slot);
    emit dataChanged(index(position, 0), index(position, columnCount() - 1));
}

std::vector<size_t> TaskMonitorModel::Matching(const std::string &name, const std::string &localDir,
                                               const std::string &remoteDir, const std::string &status) const
{
    std::vector<size_t> matched;
    auto [first, last] = index_.equal_range(Key(name, localDir, remoteDir));
    for (auto it = first; it != last; ++it)
        if (slots_[it->second].Data.Status == status)
            matched.push_back(it->second);
    // Ascending slot order is view order, which lets callers walk the rows from the bottom up.
    std::sort(matched.begin(), matched.end());
    return matched;
}

void TaskMonitorModel::MoveTaskRows(const std::string &name, const std::string &localDir, const std::string &remoteDir,
                                    const std::string &status, const std::string &newName,
                                    const std::string &newLocalDir)
{
    for (size_t slot : Matching(name, localDir, remoteDir, status)) {
        // The old key goes before the name and directory change, and the new key is added after.
        EraseIndex(slot);
        Row &row = slots_[slot].Data;
        row.Name = newName;
        row.LocalDir = newLocalDir;
        index_.emplace(Key(row.Name, row.LocalDir, row.RemoteDir), slot);
        RowChanged(slot);
    }
}

void TaskMonitorModel::Compact()
{
    // Positions count live rows only, so renumbering the slots changes no
    // row the views know.
    const size_t dead = slots_.size() - static_cast<size_t>(live_);
    // Compaction runs only when at least 4096 slots are dead and the dead ones are at least as
    // many as the live ones, so renumbering stays rare.
    if (dead < 4096 || dead < static_cast<size_t>(live_))
        return;
    std::vector<Slot> kept;
    kept.reserve(static_cast<size_t>(live_));
    for (Slot &s : slots_)
        if (s.Live)
            kept.push_back(std::move(s));
    slots_.clear();
    tree_.clear();
    index_.clear();
    live_ = 0;
    for (Slot &s : kept)
        Append(std::move(s.Data));
}

void TaskMonitorModel::SetTaskRowState(const std::string &name, const std::string &oldText, const std::string &newText,
                                       int state, const std::string &localDir, const std::string &remoteDir, int icon)
{
    // A row is cleared at once only when auto-clear is set and on, and the new text is the
    // finished text or the state is Finished.
    const bool clear = AutoClear && AutoClear() && (newText == kFinished || state == Finished);
    const std::vector<size_t> matched = Matching(name, localDir, remoteDir, oldText);
    if (matched.empty()) {
        if (!clear)
            AddTaskRow(name, newText, state, icon, localDir, remoteDir);
        return;
    }
    // Going from the last slot back means that removing a row never shifts the position of a row
    // still to come.
    for (auto it = matched.rbegin(); it != matched.rend(); ++it) {
        if (clear) {
            const int position = PositionOf(*it);
            beginRemoveRows(QModelIndex(), position, position);
            Bury(*it);
            endRemoveRows();
            continue;
        }
        Row &row = slots_[*it].Data;
        row.Status = newText;
        row.State = state;
        RowChanged(*it);
    }
    Compact();
}

const TaskMonitorModel::Row &TaskMonitorModel::RowAt(int position) const
{
    return slots_.at(SlotAt(position)).Data;
}

void TaskMonitorModel::RemoveRowsAt(std::vector<int> positions)
{
    // Positions outside the live rows are dropped, so a stale selection removes nothing.
    std::erase_if(positions, [this](int p) { return p < 0 || p >= live_; });
    // From the last row up, so that the positions still to come stay put;
    // each run of neighbours leaves the views in one piece.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    // Sorted {9,5,4,3,2} splits into the runs [9] and [5..2]; the second run becomes one
    // beginRemoveRows(2, 5).
    for (size_t first = 0; first < positions.size();) {
        size_t last = first;
        while (last + 1 < positions.size() && positions[last + 1] == positions[last] - 1)
            ++last;
        beginRemoveRows(QModelIndex(), positions[last], positions[first]);
        for (size_t i = first; i <= last; ++i)
            Bury(SlotAt(positions[i]));
        endRemoveRows();
        first = last + 1;
    }
    Compact();
}

void TaskMonitorModel::Clear()
{
    beginResetModel();
    slots_.clear();
    tree_.clear();
    index_.clear();
    live_ = 0;
    endResetModel();
}

QString TaskMonitorModel::HoverText(int position) const
{
    if (position >= 0 && position < live_) {
        const Row &row = RowAt(position);
        return QString::fromStdString(row.Name) + QStringLiteral("    任务类型：") + QString::fromStdString(row.Status);
    }
    // Off the rows the text gives the total, or a "no tasks" text when the list is empty.
    if (live_ == 0)
        return QStringLiteral("无任务");
    return QStringLiteral("目前总共 “") + QString::number(live_) + QStringLiteral("”条任务");
}

int TaskMonitorModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : live_;
}

int TaskMonitorModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant TaskMonitorModel::data(const QModelIndex &index, int role) const
{
    // Rows past the live count are refused here, because RowAt would throw on them.
    if (!index.isValid() || index.row() >= live_)
        return {};
    const Row &row = RowAt(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case 0: return QString::fromStdString(row.Name);
        case 1: return QString::fromStdString(row.Status);
        case 2: return QString::fromStdString(row.RemoteDir);
        case 3: return QString::fromStdString(row.LocalDir);
        default: return {};
        }
    }
    if (role == Qt::DecorationRole) {
        if (index.column() == 0 && IconLookup)
            return IconLookup(row.Icon);
        if (index.column() == 1 && StateIcon)
            return StateIcon(row.State);
    }
    return {};
}
