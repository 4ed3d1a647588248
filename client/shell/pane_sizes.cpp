/*
 * Applies the stored panel, progress bar and input bar sizes to the main window's widgets and
 * keeps them in step with the user's drags. Setters clamp to zero and apply at once; splitterMoved
 * handlers copy dragged sizes back, and an event filter applies the sizes again when a splitter
 * shows or the input bar resizes, because only then is the real extent known. Each input field's
 * minimum is measured once, in the constructor, from the text it holds then. FirstStartSize uses
 * these minimums and the stored local width to size a window with no stored geometry.
 */
#include "client/shell/pane_sizes.h"

#include <QComboBox>
#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

namespace {

// Sizes for a splitter whose panes but one have fixed sizes: the pane at
// `rest` takes what the splitter's extent leaves.
QList<int> WithRest(const QSplitter *splitter, QList<int> fixed, int rest)
{
    // Example: a horizontal splitter 800 wide with two panes and handle width 5, fixed {273}, rest
    // 1: used = 5 + 273 = 278, giving {273, 522}. The rest pane keeps at least 1 even when the
    // fixed sizes exceed the extent.
    const int extent = splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
    int used = splitter->handleWidth() * (splitter->count() - 1);
    for (int size : fixed)
        used += size;
    fixed.insert(rest, std::max(1, extent - used));
    return fixed;
}

// The width at which a field shows `text` whole, frame and buttons included.
int WidthShowing(QWidget *field, const QString &text)
{
    // The text's advance plus 4 pixels is the content; each widget kind adds its own frame and
    // buttons below.
    const int textWidth = field->fontMetrics().horizontalAdvance(text) + 4;
    if (auto *spin = qobject_cast<QSpinBox *>(field))
        return std::max(spin->minimumSizeHint().width(), textWidth);
    if (auto *combo = qobject_cast<QComboBox *>(field)) {
        // The current style turns the content size into the combo's full size, arrow and frame
        // included.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const QSize content(textWidth, combo->fontMetrics().height());
        return combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, combo).width();
    }
    if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        // The frame counts only when the edit draws one; the edit's text margins widen the
        // content.
        option.lineWidth =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QMargins margins = edit->textMargins();
        const QSize content(textWidth + margins.left() + margins.right(), edit->fontMetrics().height());
        return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, content, edit).width();
    }
    // Any other widget gets the bare text width.
    return textWidth;
}

QString ShownText(QWidget *field)
{
    // What the field shows now, which for a spin box includes any prefix or suffix; other widget
    // kinds give an empty text.
    if (auto *spin = qobject_cast<QSpinBox *>(field))
        return spin->text();
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return combo->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit->displayText();
    return {};
}

}  // namespace

PaneSizes::PaneSizes(MainWidgets &w, QObject *parent) : QObject(parent), w_(w)
{
    // The fields hold their designed texts now; no width may cut them.
    const std::array<QWidget *, InputFieldCount> fields = InputFields();
    // Measured here, so the minimum rests on the texts the fields hold at construction; later
    // edits do not change it.
    for (size_t i = 0; i < fields.size(); ++i)
        inputMinimum_[i] = WidthShowing(fields[i], ShownText(fields[i]));
    for (QSplitter *s : {w_.FtpAndLocalDirSplitter, w_.DirAndFileListSplitter, w_.FTPListAndLocalWizardSplitter})
        connect(s, &QSplitter::splitterMoved, this, [this] { CaptureSplitters(); });
    // The bands lay out their fields after the move; read the widths then.
    connect(w_.CoolBar, &QSplitter::splitterMoved, this,
            [this] { QTimer::singleShot(0, this, [this] { CaptureInputBar(); }); });
    for (QSplitter *s :
         {w_.FtpAndLocalDirSplitter, w_.DirAndFileListSplitter, w_.FTPListAndLocalWizardSplitter, w_.CoolBar})
        s->installEventFilter(this);
    // Applied before the window shows, when extents may not be final; the event filter applies
    // them again on Show.
    ApplySplitters();
    w_.ProgressBar->setFixedWidth(progressWidth_);
    ApplyInputBar();
}

bool PaneSizes::eventFilter(QObject *watched, QEvent *event)
{
    // The input bar is laid out again on every show and resize, so its last band takes up any
    // change. The three pane splitters are set only on Show; on a resize Qt spreads the change
    // itself and the stored numbers stay until the next drag. Returning false lets every event go
    // on to the splitter.
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize) {
        if (watched == w_.CoolBar)
            ApplyInputBar();
        else if (event->type() == QEvent::Show)
            ApplySplitters();
    }
    return false;
}

std::array<QWidget *, PaneSizes::InputFieldCount> PaneSizes::InputFields() const
{
    return {w_.DirectInputProxyConnectHostEdit,
            w_.DirectInputProxyConnectPortSpinEdit,
            w_.DirectInputConnectPortSpinEdit,
            w_.UserEdit,
            w_.PasswordEdit,
            w_.DirectInputConnectHostComboBox};
}

QSize PaneSizes::FirstStartSize(QSize designed) const
{
    // The window's frame around the splitter: what the window is wider than it.
    const int frame = std::max(0, w_.Form->width() - w_.FtpAndLocalDirSplitter->width());
    // Narrowest that shows the local panel at its stored width plus the pages' whole tab bar
    // inside the page control's frame on both sides.
    const int sides = localWidth_ + w_.FtpAndLocalDirSplitter->handleWidth() +
        w_.PageControl->tabBar()->sizeHint().width() +
        2 * w_.PageControl->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // For each field, its band's hinted width with the field's own hint replaced by its minimum,
    // plus the handles between bands.
    int inputBar = w_.CoolBar->handleWidth() * (w_.CoolBar->count() - 1);
    const std::array<QWidget *, InputFieldCount> fields = InputFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const QWidget *band = fields[i]->parentWidget();
        inputBar += band->sizeHint().width() - fields[i]->sizeHint().width() + inputMinimum_[i];
    }
    // Height comes from designed alone; width is the wider of the two needs plus the window frame.
    QSize wanted(std::max(sides, inputBar) + frame, designed.height());
    wanted = wanted.expandedTo(designed);
    // Room for the window's frame and title bar, which the desktop adds.
    const QSize decoration(16, 48);
    if (const QScreen *screen = w_.Form->screen())
        wanted = wanted.boundedTo(screen->availableGeometry().size() - decoration);
    // Expanded again after the bounding, so designed wins over a small screen: designed 800x600 on
    // a 1024x700 free area gives at most 1008x652, never under 800x600.
    return wanted.expandedTo(designed);
}

void PaneSizes::SetLocalPanelWidth(int width)
{
    // A negative width is stored as 0.
    localWidth_ = std::max(0, width);
    ApplySplitters();
}

void PaneSizes::SetLocalTreeHeight(int height)
{
    treeHeight_ = std::max(0, height);
    ApplySplitters();
}

void PaneSizes::SetWizardHeight(int height)
{
    wizardHeight_ = std::max(0, height);
    ApplySplitters();
}

void PaneSizes::SetProgressBarWidth(int width)
{
    progressWidth_ = std::max(0, width);
    w_.ProgressBar->setFixedWidth(progressWidth_);
}

void PaneSizes::SetInputWidths(const std::array<int, InputFieldCount> &widths)
{
    for (size_t i = 0; i < widths.size(); ++i)
        inputWidths_[i] = std::max(0, widths[i]);
    ApplyInputBar();
}

void PaneSizes::ApplySplitters()
{
    // The local panel is pane 0 at its stored width; pane 1 takes the rest. In the other two
    // splitters the stored height is pane 1 and pane 0 takes the rest, matching the indexes
    // CaptureSplitters reads.
    w_.FtpAndLocalDirSplitter->setSizes(WithRest(w_.FtpAndLocalDirSplitter, {localWidth_}, 1));
    w_.DirAndFileListSplitter->setSizes(WithRest(w_.DirAndFileListSplitter, {treeHeight_}, 0));
    w_.FTPListAndLocalWizardSplitter->setSizes(WithRest(w_.FTPListAndLocalWizardSplitter, {wizardHeight_}, 0));
}

void PaneSizes::CaptureSplitters()
{
    // A hidden panel reports 0; it keeps the size it had.
    const QList<int> sides = w_.FtpAndLocalDirSplitter->sizes();
    // value() gives 0 for a missing index, so a short sizes list is treated like a hidden panel.
    if (w_.LocalMyComputerPanel->isVisible() && sides.value(0) > 0)
        localWidth_ = sides.value(0);
    const QList<int> local = w_.DirAndFileListSplitter->sizes();
    if (w_.LocalDirTreePanel->isVisible() && local.value(1) > 0)
        treeHeight_ = local.value(1);
    const QList<int> remote = w_.FTPListAndLocalWizardSplitter->sizes();
    if (w_.LocalWizardPanel->isVisible() && remote.value(1) > 0)
        wizardHeight_ = remote.value(1);
}

void PaneSizes::ApplyInputBar()
{
    // Each band is its field's parent: the caption, the spacing and the
    // margins come on top of the field's width. The fields are stored from
    // the gateway field on; the bands run from the address box on.
    const std::array<QWidget *, InputFieldCount> fields = InputFields();
    QList<int> sizes;
    // Every splitter widget but the last is sized here; WithRest inserts the last one at index
    // bands, so it takes what is left.
    const int bands = w_.CoolBar->count() - 1;
    for (int band = 0; band < bands; ++band) {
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
            // Example: margins 2 and 2, a caption with hint 40 and spacing 6 make overhead 50; a
            // stored width 15 under a minimum of 80 gives 50 + 80 = 130.
            width = overhead + std::max(inputWidths_[i], inputMinimum_[i]);
        }
        sizes.append(width);
    }
    w_.CoolBar->setSizes(WithRest(w_.CoolBar, sizes, bands));
}

void PaneSizes::CaptureInputBar()
{
    const std::array<QWidget *, InputFieldCount> fields = InputFields();
    // Only a visible field's width is taken; a hidden field keeps its stored width.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->isVisible())
            inputWidths_[i] = fields[i]->width();
}
