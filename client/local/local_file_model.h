#pragma once
#include <QAbstractTableModel>
#include <QIcon>
#include <functional>
#include <vector>

#include "client/local/local_ops.h"

class FileTypeTables;

// The rows of the local file list: "名字", "大小" (bytes, right-aligned) and
// "时间"; the image is 1 for a folder and the file-type icon otherwise.
// Only a file row's name can be edited in place, and the edit is taken only
// when the rename handler succeeds.
class LocalFileModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, SizeColumn, TimeColumn, ColumnCount };
    static constexpr int kFolderImage = 1;
    static constexpr int ImageRole = Qt::UserRole;

    using IconSource = std::function<QIcon(int imageIndex)>;
    // Renames a row's entry; false keeps the old name.
    using RenameHandler = std::function<bool(const TLocalRow &row, const std::string &newName)>;

    LocalFileModel(const FileTypeTables &types, IconSource icons, QObject *parent = nullptr);

    void SetRows(std::vector<TLocalRow> rows);
    const std::vector<TLocalRow> &Rows() const { return rows_; }
    const TLocalRow &Row(int row) const { return rows_[static_cast<size_t>(row)]; }
    int Image(int row) const { return images_[static_cast<size_t>(row)]; }
    void SetRenameHandler(RenameHandler handler) { rename_ = std::move(handler); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    const FileTypeTables &types_;
    IconSource icons_;
    RenameHandler rename_;
    std::vector<TLocalRow> rows_;
    std::vector<int> images_;
    mutable std::vector<QIcon> iconCache_;  // by image index
};
