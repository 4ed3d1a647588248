#pragma once
#include "common/platform/services.h"

#include <vector>

// Services for tests: nothing reaches the desktop; every request is recorded
// and answered with the success set beforehand. The clipboard is a string.
struct ServiceCall {
    enum Kind { Beep, Open, Start, Help } kind;
    QString target;  // the path, program or help keyword
    QStringList arguments;
    QString folder;
};

class RecordingServices : public Services {
public:
    const std::vector<ServiceCall> &Calls() const { return calls_; }
    int Beeps() const;
    // What OpenWithDefaultProgram, StartProgram and ShowHelp answer from now on.
    void SetSucceeds(bool succeeds) { succeeds_ = succeeds; }

    void Beep() override;
    bool OpenWithDefaultProgram(const QString &path) override;
    bool StartProgram(const QString &program, const QStringList &arguments, const QString &folder) override;
    bool ShowHelp(const QString &keyword) override;
    QString ClipboardText() override { return clipboard_; }
    void SetClipboardText(const QString &text) override { clipboard_ = text; }

private:
    std::vector<ServiceCall> calls_;
    QString clipboard_;
    bool succeeds_ = true;
};
