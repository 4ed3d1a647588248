#pragma once
#include <QAbstractTableModel>
#include <QIcon>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// The rows of the task monitor: one per file transfer, with its status text
// ("下载", "下载中...", "上载", "上载中...", "完成！") and its state mark
// (0 running, 1 finished, 2 waiting or failed). Rows are found through an
// index on file name and both directories, compared exactly (on Linux
// "a.txt" and "A.TXT" are two files, and names may hold "*" or "?"), and a
// row's position is counted by a tree of live rows, so adding, changing and
// removing rows never scans the list.
class TaskMonitorModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum State { Running = 0, Finished = 1, Waiting = 2 };
    struct Row {
        std::string Name;  // local file name without directory
        std::string Status;
        std::string RemoteDir;
        std::string LocalDir;  // with its trailing "/"
        int State = Waiting;
        int Icon = 0;
    };

    explicit TaskMonitorModel(QObject *parent = nullptr);

    // Finished rows are removed at once while this is on.
    std::function<bool()> AutoClear;
    std::function<QIcon(int)> IconLookup;  // the list's image of a file-type icon
    std::function<QIcon(int)> StateIcon;  // the image of a state mark

    void AddTaskRow(const std::string &name, const std::string &status, int state, int icon,
                    const std::string &localDir, const std::string &remoteDir);
    // Every row of this file whose status is oldText takes newText and the
    // state, or goes when it finished and auto-clear is on; when no row
    // matched, a row is added (not for a finished one under auto-clear).
    // `icon` is the file-type icon of a row that is added.
    void SetTaskRowState(const std::string &name, const std::string &oldText, const std::string &newText, int state,
                         const std::string &localDir, const std::string &remoteDir, int icon = 0);

    // The rows of one file with this status now describe another local
    // file (the user chose another name for it).
    void MoveTaskRows(const std::string &name, const std::string &localDir, const std::string &remoteDir,
                      const std::string &status, const std::string &newName, const std::string &newLocalDir);

    int Count() const { return live_; }
    const Row &RowAt(int position) const;
    void RemoveRowsAt(std::vector<int> positions);
    void Clear();

    // The status bar's text for the mouse over a row (-1: elsewhere).
    QString HoverText(int position) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    struct Slot {
        Row Data;
        bool Live = false;
    };
    static std::string Key(const std::string &name, const std::string &localDir, const std::string &remoteDir);
    void Append(Row row);
    // Takes the row out of the slots, the tree and the index; the caller
    // tells the views. Slot numbers stay valid until Compact.
    void Bury(size_t slot);
    // Renumbers the slots when most are dead: call only once no slot number
    // is held any more.
    std::vector<size_t> Matching(const std::string &name, const std::string &localDir, const std::string &remoteDir,
                                 const std::string &status) const;
    void EraseIndex(size_t slot);
    void RowChanged(size_t slot);
    int PositionOf(size_t slot) const;  // live rows before the slot
    size_t SlotAt(int position) const;
    void FenwickAdd(size_t slot, int delta);
    void Compact();

    std::vector<Slot> slots_;
    std::vector<int> tree_;  // Fenwick tree over slots_, 1-based: live counts
    std::unordered_multimap<std::string, size_t> index_;
    int live_ = 0;
};
