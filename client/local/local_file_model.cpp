/*
 * Serves a vector of local rows to Qt views as a three-column table. rows_ and images_ are
 * parallel vectors. SetRows replaces both inside a model reset, and setData keeps them in step, so
 * a row's image is computed once from the file-type tables rather than on every paint. Icons are
 * fetched lazily from the icon source and cached by image index.
 */
#include "client/local/local_file_model.h"

#include "client/local/file_types.h"
#include "common/texts.h"

LocalFileModel::LocalFileModel(const FileTypeTables &types, IconSource icons, QObject *parent)
    : QAbstractTableModel(parent), types_(types), icons_(std::move(icons))
{ }

void LocalFileModel::SetRows(std::vector<TLocalRow> rows)
{
    // The reset brackets the swap so attached views drop their old indexes before rows_ and
    // images_ change.
    beginResetModel();
    rows_ = std::move(rows);
    images_.clear();
    images_.reserve(rows_.size());
    for (const TLocalRow &row : rows_)
        images_.push_back(row.Folder ? kFolderImage : types_.FileTypeIcon(row.Name));
    endResetModel();
}

int LocalFileModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LocalFileModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LocalFileModel::data(const QModelIndex &index, int role) const
{
    // Out-of-range rows give an empty QVariant instead of reaching Row().
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TLocalRow &row = Row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (index.column() == NameColumn)
            return QString::fromStdString(row.Name);
        // A folder shows size 0 whatever its stored Size.
        if (index.column() == SizeColumn)
            return QString::number(row.Folder ? 0 : row.Size);
        return QString::fromStdString(FileDateText(row.Time));
    case Qt::DecorationRole: {
        if (index.column() != NameColumn || !icons_)
            return {};
        const int image = Image(index.row());
        // The cache grows to the highest index seen. Unfilled slots are null icons, filled from
        // icons_ on first use.
        if (static_cast<size_t>(image) >= iconCache_.size())
            iconCache_.resize(static_cast<size_t>(image) + 1);
        QIcon &icon = iconCache_[static_cast<size_t>(image)];
        if (icon.isNull())
            icon = icons_(image);
        return icon;
    }
    case Qt::TextAlignmentRole:
        return index.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    // Exposes the raw image index for code that needs the number rather than the icon.
    case ImageRole: return Image(index.row());
    default: return {};
    }
}

QVariant LocalFileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn: return QStringLiteral("名字");
    case SizeColumn: return QStringLiteral("大小");
    case TimeColumn: return QStringLiteral("时间");
    default: return {};
    }
}

Qt::ItemFlags LocalFileModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return flags;
    // Every valid cell can be dragged; only the name cell of a file row is editable.
    flags |= Qt::ItemIsDragEnabled;
    if (index.column() == NameColumn && !Row(index.row()).Folder)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool LocalFileModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != NameColumn)
        return false;
    TLocalRow &row = rows_[static_cast<size_t>(index.row())];
    const std::string name = value.toString().toStdString();
    // Checked in this order so an unchanged name, a folder row or a missing handler never reaches
    // the rename handler.
    if (name == row.Name || row.Folder || !rename_ || !rename_(row, name))
        return false;  // the old caption stays
    row.Name = name;
    // The new name may change the extension and so the file type, for example renaming a.txt to
    // a.exe.
    images_[static_cast<size_t>(index.row())] = types_.FileTypeIcon(name);
    // Only the name cell changes; its decoration follows from the updated image.
    emit dataChanged(index, index);
    return true;
}
