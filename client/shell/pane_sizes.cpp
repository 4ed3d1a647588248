#include "client/shell/pane_sizes.h"

#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <algorithm>

namespace {

// A size big enough that the other side of a splitter takes what is left.
constexpr int kRest = 100000;

}  // namespace

PaneSizes::PaneSizes(MainWidgets &w, QObject *parent) : QObject(parent), w_(w) {
    for (QSplitter *s : {w_.FtpAndLocalDirSplitter, w_.DirAndFileListSplitter, w_.FTPListAndLocalWizardSplitter})
        connect(s, &QSplitter::splitterMoved, this, [this] { CaptureSplitters(); });
    // The bands lay out their fields after the move; read the widths then.
    connect(w_.CoolBar, &QSplitter::splitterMoved, this,
            [this] { QTimer::singleShot(0, this, [this] { CaptureInputBar(); }); });
    ApplySplitters();
    w_.ProgressBar->setFixedWidth(progressWidth_);
    ApplyInputBar();
}

std::array<QWidget *, PaneSizes::InputFieldCount> PaneSizes::InputFields() const {
    return {w_.DirectInputProxyConnectHostEdit, w_.DirectInputProxyConnectPortSpinEdit,
            w_.DirectInputConnectPortSpinEdit,  w_.UserEdit,
            w_.PasswordEdit,                    w_.DirectInputConnectHostComboBox};
}

void PaneSizes::SetLocalPanelWidth(int width) {
    localWidth_ = std::max(0, width);
    ApplySplitters();
}

void PaneSizes::SetLocalTreeHeight(int height) {
    treeHeight_ = std::max(0, height);
    ApplySplitters();
}

void PaneSizes::SetWizardHeight(int height) {
    wizardHeight_ = std::max(0, height);
    ApplySplitters();
}

void PaneSizes::SetProgressBarWidth(int width) {
    progressWidth_ = std::max(0, width);
    w_.ProgressBar->setFixedWidth(progressWidth_);
}

void PaneSizes::SetInputWidths(const std::array<int, InputFieldCount> &widths) {
    for (size_t i = 0; i < widths.size(); ++i)
        inputWidths_[i] = std::max(0, widths[i]);
    ApplyInputBar();
}

void PaneSizes::ApplySplitters() {
    w_.FtpAndLocalDirSplitter->setSizes({localWidth_, kRest});
    w_.DirAndFileListSplitter->setSizes({kRest, treeHeight_});
    w_.FTPListAndLocalWizardSplitter->setSizes({kRest, wizardHeight_});
}

void PaneSizes::CaptureSplitters() {
    // A hidden panel reports 0; it keeps the size it had.
    const QList<int> sides = w_.FtpAndLocalDirSplitter->sizes();
    if (w_.LocalMyComputerPanel->isVisible() && sides.value(0) > 0)
        localWidth_ = sides.value(0);
    const QList<int> local = w_.DirAndFileListSplitter->sizes();
    if (w_.LocalDirTreePanel->isVisible() && local.value(1) > 0)
        treeHeight_ = local.value(1);
    const QList<int> remote = w_.FTPListAndLocalWizardSplitter->sizes();
    if (w_.LocalWizardPanel->isVisible() && remote.value(1) > 0)
        wizardHeight_ = remote.value(1);
}

void PaneSizes::ApplyInputBar() {
    // Each band is its field's parent: the caption, the spacing and the
    // margins come on top of the field's width. The fields are stored from
    // the gateway field on; the bands run from the address box on.
    const std::array<QWidget *, InputFieldCount> fields = InputFields();
    QList<int> sizes;
    for (int band = 0; band < w_.CoolBar->count() - 1; ++band) {
        QWidget *bandWidget = w_.CoolBar->widget(band);
        int width = 0;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i]->parentWidget() != bandWidget)
                continue;
            const QLayout *layout = bandWidget->layout();
            const QMargins m = layout->contentsMargins();
            int overhead = m.left() + m.right();
            for (int item = 0; item < layout->count(); ++item) {
                QWidget *child = layout->itemAt(item)->widget();
                if (child && child != fields[i])
                    overhead += child->sizeHint().width() + layout->spacing();
            }
            width = overhead + inputWidths_[i];
        }
        sizes.append(width);
    }
    sizes.append(kRest);
    w_.CoolBar->setSizes(sizes);
}

void PaneSizes::CaptureInputBar() {
    const std::array<QWidget *, InputFieldCount> fields = InputFields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->isVisible())
            inputWidths_[i] = fields[i]->width();
}
