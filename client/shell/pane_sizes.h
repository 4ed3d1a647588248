#pragma once
#include <QObject>
#include <array>

#include "client/widgets/main_widgets.h"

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
    // The narrowest a field is laid out: wide enough for its designed text.
    int InputMinimum(int field) const { return inputMinimum_.at(static_cast<size_t>(field)); }
    std::array<QWidget *, InputFieldCount> InputFields() const;

    // The window size for a first start (no stored geometry): at least
    // `designed`, wide enough that every tab of the pages and every input
    // field's designed text shows whole, within the screen's free area.
    QSize FirstStartSize(QSize designed) const;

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
    // What each field needs to show its designed text; a field is never
    // laid out narrower, whatever width is stored.
    std::array<int, InputFieldCount> inputMinimum_{};
};
