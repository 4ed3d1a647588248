#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <QTimer>
#include <vector>

// The kinds of log rows, which are also the indexes of their icons.
enum TLogIcon { liClient = 0, liServer = 1, liError = 2 };

struct TLogRow {
    TLogIcon Icon = liClient;
    QString Type;
    QString Message;
    QString Time;  // time of day
};

// The server's log: the rows since the last flush, shown as a table of type,
// message and time, and appended to the log file whenever the list is
// flushed. The list holds at most kMaxRows rows; the next row flushes it.
// New rows reach the table's views together, at most every kPublishMs, so
// that a busy server is not slowed down by repainting its log.
class TServerLog : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 2001;
    enum Column { colType = 0, colMessage = 1, colTime = 2, colCount = 3 };
    static constexpr int IconRole = Qt::UserRole + 1;  // the row's TLogIcon
    static constexpr int kPublishMs = 100;

    explicit TServerLog(QString fileName, QObject *parent = nullptr);

    const QString &FileName() const { return fileName_; }
    // With logging off no row is added and nothing reaches the file.
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }

    void Add(TLogIcon icon, const QString &type, const QString &message);
    // Appends every row to the log file, then empties the list. The rows
    // are dropped also when the file cannot be written (LogFileFailed tells).
    void Flush();
    const std::vector<TLogRow> &Rows() const { return rows_; }
    // Shows the rows added since the last publication in the table now.
    void Publish();

    // How a row reads in the log file.
    static QByteArray FileText(const TLogRow &row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void RowAdded(const TLogRow &row);
    void LogFileFailed(const QString &error);

private:
    bool AppendToFile(const QByteArray &bytes, QString &error) const;

    QString fileName_;
    bool enabled_ = true;
    std::vector<TLogRow> rows_;
    int shown_ = 0;  // rows the table shows
    QTimer publishTimer_;
};
