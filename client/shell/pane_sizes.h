#pragma once
#include <QObject>
#include <array>

#include "client/shell/main_widgets.h"

// The sizes of the main window's panels and input bar fields that the
// configuration keeps. The numbers are the truth: they follow the user's
// drags of the splitters and are applied to the widgets whenever set, also
// while a panel is hidden or the window not yet shown.
class PaneSizes : public QObject {
    Q_OBJECT
public:
    // The input bar fields, in the order of their configuration keys.
    static constexpr int InputFieldCount = 6;

    PaneSizes(MainWidgets &w, QObject *parent = nullptr);

    int LocalPanelWidth() const { return localWidth_; }
    int LocalTreeHeight() const { return treeHeight_; }
    int WizardHeight() const { return wizardHeight_; }
    int ProgressBarWidth() const { return progressWidth_; }
    int InputWidth(int field) const { return inputWidths_.at(static_cast<size_t>(field)); }
    std::array<QWidget *, InputFieldCount> InputFields() const;

    void SetLocalPanelWidth(int width);
    void SetLocalTreeHeight(int height);
    void SetWizardHeight(int height);
    void SetProgressBarWidth(int width);
    // All six widths at once: the input bar lays out its bands once.
    void SetInputWidths(const std::array<int, InputFieldCount> &widths);

protected:
    // A splitter that is shown has its real extent: the sizes are applied again.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ApplySplitters();
    void ApplyInputBar();
    void CaptureSplitters();
    void CaptureInputBar();

    MainWidgets &w_;
    int localWidth_ = 273;
    int treeHeight_ = 136;
    int wizardHeight_ = 136;
    int progressWidth_ = 47;
    std::array<int, InputFieldCount> inputWidths_{15, 35, 35, 60, 60, 132};  // in the order of InputFields()
};
