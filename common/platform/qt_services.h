#pragma once
#include "common/platform/services.h"

#include <QUrl>
#include <functional>

// Services of the Qt desktop. Help is one HTML page, "AMBL2000.html" of the
// programs' shipped files (ProgramDataFile) unless another page is set, opened at an anchor named after
// the keyword; by the desktop's browser unless a help viewer is installed.
class QtServices : public Services {
public:
    QtServices();

    void SetHelpPage(const QString &path) { helpPage_ = path; }
    const QString &HelpPage() const { return helpPage_; }
    void SetHelpViewer(std::function<void(const QUrl &)> viewer) { helpViewer_ = std::move(viewer); }
    // The address ShowHelp opens for keyword; empty when the page is missing.
    QUrl HelpUrl(const QString &keyword) const;

    void Beep() override;
    bool OpenWithDefaultProgram(const QString &path) override;
    bool StartProgram(const QString &program, const QStringList &arguments, const QString &folder) override;
    bool ShowHelp(const QString &keyword) override;
    QString ClipboardText() override;
    void SetClipboardText(const QString &text) override;

private:
    QString helpPage_;
    std::function<void(const QUrl &)> helpViewer_;
};
