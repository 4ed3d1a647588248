/*
 * Buffers log rows in memory and announces each one at once through RowAdded. The table shows them
 * only when the single-shot publish timer fires. When the list is full, the next Add flushes it:
 * every row goes to the log file in one append, and the model is reset to empty whether or not the
 * write worked.
 */
#include "server/app/server_log.h"

#include <QTime>
#include <cerrno>
#include <cstring>

#include "common/recfile.h"

TServerLog::TServerLog(QString fileName, QObject *parent) : QAbstractTableModel(parent), fileName_(std::move(fileName))
{
    // Reserved once; Add flushes before the list would pass kMaxRows, so pushes never reallocate.
    rows_.reserve(kMaxRows);
    publishTimer_.setSingleShot(true);
    publishTimer_.setInterval(kPublishMs);
    connect(&publishTimer_, &QTimer::timeout, this, &TServerLog::Publish);
}

void TServerLog::Add(TLogIcon icon, const QString &type, const QString &message)
{
    if (!enabled_)
        return;
    // Example: with 2001 rows held, the 2002nd Add first writes those 2001 to the file and then
    // becomes the only row.
    if (rows_.size() >= static_cast<size_t>(kMaxRows))
        Flush();
    rows_.push_back({icon, type, message, QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))});
    // Started only when idle, so all rows added within kPublishMs reach the views in one
    // insertion.
    if (!publishTimer_.isActive())
        publishTimer_.start();
    emit RowAdded(rows_.back());
}

void TServerLog::Publish()
{
    publishTimer_.stop();
    int count = static_cast<int>(rows_.size());
    if (shown_ == count)
        return;
    // Rows shown_ to count-1 are new; data hides rows at or past shown_ until this point.
    beginInsertRows({}, shown_, count - 1);
    shown_ = count;
    endInsertRows();
}

QByteArray TServerLog::FileText(const TLogRow &row)
{
    return "-= " + row.Type.toUtf8() + " =-\r\n" + row.Message.toUtf8() + "\r\n" + row.Time.toUtf8() + "\r\n\r\n";
}

void TServerLog::Flush()
{
    if (rows_.empty())
        return;
    QByteArray bytes;
    for (const TLogRow &row : rows_)
        bytes += FileText(row);
    QString error;
    bool written = AppendToFile(bytes, error);
    beginResetModel();
    rows_.clear();
    // shown_ returns to 0 with the list; a pending publish then shows only rows added after the
    // flush.
    shown_ = 0;
    endResetModel();
    if (!written)
        emit LogFileFailed(error);
}

int TServerLog::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shown_;
}

int TServerLog::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : colCount;
}

QVariant TServerLog::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= shown_)
        return {};
    const TLogRow &row = rows_[static_cast<size_t>(index.row())];
    if (role == IconRole)
        return static_cast<int>(row.Icon);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case colType: return row.Type;
    case colMessage: return row.Message;
    case colTime: return row.Time;
    default: return {};
    }
}

QVariant TServerLog::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case colType: return QStringLiteral("类型");
    case colMessage: return QStringLiteral("信息");
    case colTime: return QStringLiteral("时间");
    default: return {};
    }
}

bool TServerLog::AppendToFile(const QByteArray &bytes, QString &error) const
{
    std::string name = fileName_.toStdString();
    TRecFile file;
    // Creates the file only when it is missing; any other open failure ends here.
    bool done = file.RecFileOpen(name) || (file.Status == RecFileMissing && file.RecFileCreate(name));
    done = done && file.RecFileSeek(file.RecFileSize()) && file.RecFileWrite(bytes.size(), bytes.constData());
    // errno is taken at once, before closing can change it.
    int reason = errno;
    // A failed close counts only when everything else worked, and then its own errno is reported.
    if (file.Opened && !file.RecFileClose() && done) {
        done = false;
        reason = errno;
    }
    if (!done)
        error = QStringLiteral("无法写入日志文件 %1：%2").arg(fileName_, QString::fromLocal8Bit(strerror(reason)));
    return done;
}
