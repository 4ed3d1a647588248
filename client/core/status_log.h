#pragma once
#include <QAbstractTableModel>
#include <QDateTime>
#include <QIcon>
#include <deque>
#include <vector>

// The lines of the status message list: a message, the moment it was logged
// and its kind (0 program events, 1 engine status lines, 2 background tasks),
// which is also the index of its icon.
class StatusLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Above this many lines, the oldest are dropped down to TrimmedLines
    // before the next line is added.
    static constexpr int TrimAbove = 1001;
    static constexpr int TrimmedLines = 980;

    explicit StatusLogModel(QObject *parent = nullptr);

    void Append(int kind, const QString &text, const QDateTime &when);
    // As above, with the moment already in the list's time format.
    void Append(int kind, const QString &text, const QString &whenText);
    // The moment in the list's time format.
    static QString MomentText(const QDateTime &when);
    void Clear();
    QString MessageAt(int row) const;
    int KindAt(int row) const;
    void SetKindIcons(std::vector<QIcon> icons);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Line {
        int kind;
        QString text;
        QString when;
    };
    std::deque<Line> lines_;
    std::vector<QIcon> icons_;
};

// The one writer of the status message list (LogStatus). Writes nothing
// while the setting that allows the list is off.
class StatusLogger {
public:
    StatusLogger(StatusLogModel &model, const bool &allowDisplay) : model_(model), allow_(allowDisplay) { }
    void LogStatus(int kind, const QString &text);

private:
    // The local time and its text are worked out once per second: a queue of
    // small files logs thousands of lines a second, and each local time
    // lookup costs a time zone check.
    const QString &NowText();

    StatusLogModel &model_;
    const bool &allow_;
    qint64 textSecond_ = -1;
    QString nowText_;
};
