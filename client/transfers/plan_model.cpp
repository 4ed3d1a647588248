/*
 * Table model of transfer-plan rows with four columns: name, directory, size and time. Rows that
 * match an existing row are refused. Alongside the rows it keeps a set of upper-cased
 * name/directory keys, so an exact lookup needs no scan. Every change to the rows also updates or
 * rebuilds that set. A caller may supply an icon lookup for the name column.
 */
#include "client/transfers/plan_model.h"

#include <QIcon>
#include <algorithm>

#include "common/mask.h"
#include "common/texts.h"

namespace {

bool HasWildcard(const std::string &s)
{
    return s.find_first_of("*?") != std::string::npos;
}

}  // namespace

TransferPlanModel::TransferPlanModel(QObject *parent) : QAbstractTableModel(parent)
{ }

// The NUL between the parts keeps different pairs apart: ("AB","C") and ("A","BC") give different
// keys.
std::string TransferPlanModel::Key(const std::string &name, const std::string &directory)
{
    std::string key = UpperAscii(name);
    key += '\0';
    key += UpperAscii(directory);
    return key;
}

bool TransferPlanModel::Contains(const std::string &name, const std::string &directory) const
{
    // Without wildcards and with non-empty texts the mask comparison is a
    // case-insensitive equality, which the key set answers at once.
    if (!name.empty() && !directory.empty() && !HasWildcard(name) && !HasWildcard(directory))
        return keys_.count(Key(name, directory)) != 0;
    // Wildcards or an empty text need the mask comparison against each row's name and directory.
    return std::any_of(rows_.begin(), rows_.end(), [&](const PlanRow &r) {
        return MatchMask(true, name, r.Name) && MatchMask(true, directory, r.Directory);
    });
}

bool TransferPlanModel::AddRow(const PlanRow &row)
{
    if (Contains(row.Name, row.Directory))
        return false;
    const int at = Count();
    beginInsertRows(QModelIndex(), at, at);
    rows_.push_back(row);
    // The key is added together with the row, so Contains sees it at once.
    keys_.insert(Key(row.Name, row.Directory));
    endInsertRows();
    return true;
}

void TransferPlanModel::RemoveRows(std::vector<int> rows)
{
    // Sorting and removing duplicates lets a list such as {5,3,2,3} become {2,3,5}. From the
    // bottom, this removes row 5 first and then rows 2–3 as one run, so lower indices stay valid.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the bottom, in runs of neighbouring rows.
    for (auto it = rows.rbegin(); it != rows.rend();) {
        const int last = *it;
        int first = last;
        ++it;
        while (it != rows.rend() && *it == first - 1) {
            first = *it;
            ++it;
        }
        // A run reaching outside the table is skipped as a whole.
        if (first < 0 || last >= Count())
            continue;
        beginRemoveRows(QModelIndex(), first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
    }
    // Keys are not tracked per row, so the set is rebuilt from the remaining rows.
    RebuildKeys();
}

void TransferPlanModel::Clear()
{
    beginResetModel();
    rows_.clear();
    keys_.clear();
    endResetModel();
}

void TransferPlanModel::RebuildKeys()
{
    keys_.clear();
    for (const PlanRow &r : rows_)
        keys_.insert(Key(r.Name, r.Directory));
}

QString TransferPlanModel::ColumnTitle(int column)
{
    switch (column) {
    case 0: return QStringLiteral("名字");
    case 1: return QStringLiteral("目录");
    case 2: return QStringLiteral("大小");
    case 3: return QStringLiteral("时间");
    default: return {};
    }
}

void TransferPlanModel::SetIconLookup(std::function<QIcon(int)> lookup)
{
    iconLookup_ = std::move(lookup);
}

int TransferPlanModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Count();
}

int TransferPlanModel::columnCount(const QModelIndex &parent) const
{
    // Four columns, the same ones ColumnTitle and data name.
    return parent.isValid() ? 0 : 4;
}

QVariant TransferPlanModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    const PlanRow &r = Row(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0: return QString::fromStdString(r.Name);
        case 1: return QString::fromStdString(r.Directory);
        case 2: return QString::fromStdString(r.SizeText);
        case 3: return QString::fromStdString(r.DateText);
        default: return {};
        }
    }
    // Only the name column gets an icon, and only when a lookup has been set; sizes are
    // right-aligned.
    if (role == Qt::DecorationRole && index.column() == 0 && iconLookup_)
        return iconLookup_(r.Icon);
    if (role == Qt::TextAlignmentRole && index.column() == 2)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TransferPlanModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return ColumnTitle(section);
    return {};
}
