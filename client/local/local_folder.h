#pragma once
#include <QObject>
#include <string>

// The current folder of the local side. The local directory tree shows it
// and follows it; commands that need the local folder read it here.
class LocalFolder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The folder with a trailing "/"; empty before one was chosen.
    const std::string &Directory() const { return directory_; }
    // Makes path the current folder. An empty path or one that names no
    // existing folder throws std::runtime_error and changes nothing.
    void SetDirectory(const std::string &path);

signals:
    void directoryChanged(const QString &directory);

private:
    std::string directory_;
};
