#pragma once
#include <QAbstractTableModel>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

// One row of a transfer plan: a file or a directory with where it lives.
struct PlanRow {
    std::string Name;
    std::string Directory;  // local folder (ends with "/") or remote directory
    int Icon = 0;  // 1 for a directory, else the file-type icon
    std::string DateText;
    std::string SizeText;
};

// The rows of the upload or the download plan. A plan never holds two rows
// with the same name in the same directory (ignoring case, the new row's
// values taken as masks).
class TransferPlanModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TransferPlanModel(QObject *parent = nullptr);

    // Appends the row unless the plan already holds it; true when appended.
    bool AddRow(const PlanRow &row);
    void RemoveRows(std::vector<int> rows);
    void Clear();
    const PlanRow &Row(int row) const { return rows_.at(static_cast<size_t>(row)); }
    int Count() const { return static_cast<int>(rows_.size()); }
    bool Contains(const std::string &name, const std::string &directory) const;

    // The titles of the plan columns "名字", "目录", "大小", "时间".
    static QString ColumnTitle(int column);
    void SetIconLookup(std::function<QIcon(int)> lookup);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    static std::string Key(const std::string &name, const std::string &directory);
    void RebuildKeys();

    std::vector<PlanRow> rows_;
    std::unordered_set<std::string> keys_;  // folded name and directory of every row
    std::function<QIcon(int)> iconLookup_;
};
