/*
 * Keeps the status message list as a two-column Qt table model, with the message and time as
 * columns and an icon chosen by kind, and drops the oldest lines as new ones arrive. StatusLogger
 * feeds it, formatting the current time at most once per second. It writes only while its allow
 * flag is set; the flag is held by reference, so a changed setting applies from the next line.
 */
#include "client/core/status_log.h"

#include <QLocale>

StatusLogModel::StatusLogModel(QObject *parent) : QAbstractTableModel(parent)
{ }

QString StatusLogModel::MomentText(const QDateTime &when)
{
    return QLocale().toString(when, QLocale::ShortFormat);
}

void StatusLogModel::Append(int kind, const QString &text, const QDateTime &when)
{
    Append(kind, text, MomentText(when));
}

void StatusLogModel::Append(int kind, const QString &text, const QString &whenText)
{
    const int count = static_cast<int>(lines_.size());
    // Trimming runs before the insert and only past TrimAbove: with 1002 lines, 22 are dropped to
    // leave 980, the new line makes 981, and the list grows back to 1002 before the next trim.
    if (count > TrimAbove) {
        const int drop = count - TrimmedLines;
        // The removal gets its own begin/end pair before the insertion, so attached views never
        // see rows that no longer exist.
        beginRemoveRows(QModelIndex(), 0, drop - 1);
        lines_.erase(lines_.begin(), lines_.begin() + drop);
        endRemoveRows();
    }
    const int row = static_cast<int>(lines_.size());
    beginInsertRows(QModelIndex(), row, row);
    lines_.push_back({kind, text, whenText});
    endInsertRows();
}

void StatusLogModel::Clear()
{
    if (lines_.empty())
        return;
    beginResetModel();
    lines_.clear();
    endResetModel();
}

QString StatusLogModel::MessageAt(int row) const
{
    // at() throws std::out_of_range for a row outside the list instead of reading past it.
    return lines_.at(static_cast<size_t>(row)).text;
}

int StatusLogModel::KindAt(int row) const
{
    return lines_.at(static_cast<size_t>(row)).kind;
}

void StatusLogModel::SetKindIcons(std::vector<QIcon> icons)
{
    icons_ = std::move(icons);
    // Only the icon column changes, so only DecorationRole is announced and views redraw icons
    // without re-reading texts.
    if (!lines_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

int StatusLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int StatusLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant StatusLogModel::data(const QModelIndex &index, int role) const
{
    // A row past the end yields an empty value rather than an out-of-range read.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Line &line = lines_[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return index.column() == 0 ? line.text : line.when;
    // A kind that is negative or has no icon in the list shows no icon instead of failing.
    if (role == Qt::DecorationRole && index.column() == 0 && line.kind >= 0 &&
        static_cast<size_t>(line.kind) < icons_.size())
        return icons_[static_cast<size_t>(line.kind)];
    return {};
}

QVariant StatusLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("信息") : QStringLiteral("时间");
}

void StatusLogger::LogStatus(int kind, const QString &text)
{
    if (allow_)
        model_.Append(kind, text, NowText());
}

const QString &StatusLogger::NowText()
{
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    // Compares whole seconds since the epoch, so all lines logged within one second share one
    // text; the first call always formats because textSecond_ starts at -1.
    if (second != textSecond_) {
        textSecond_ = second;
        nowText_ = StatusLogModel::MomentText(QDateTime::currentDateTime());
    }
    return nowText_;
}
