/*
 * Builds the ten status-bar panels in one horizontal row and reaches them by index. Two parallel
 * arrays share those indices: panels_ holds the widget laid out at each slot, and texts_ holds the
 * label that carries a panel's text. texts_ stays null for the two gauges and the glyph at slot 4.
 * At slot 6 the two arrays differ: the framed box is the panel, while the label inside it holds
 * the text.
 */
#include "client/widgets/status_bar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>

#include "client/widgets/data_module.h"

namespace {

QLabel *TextPanel(const QString &text, QWidget *parent, QFrame::Shadow shadow)
{
    auto *label = new QLabel(text, parent);
    label->setFrameStyle(QFrame::Panel | shadow);
    return label;
}

QLabel *Glyph(const char *iconName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const int size = parent->style()->pixelMetric(QStyle::PM_SmallIconSize);
    label->setPixmap(TAMBLDataModule::Themed(iconName).pixmap(size, size));
    return label;
}

QProgressBar *Gauge(QWidget *parent)
{
    auto *gauge = new QProgressBar(parent);
    // A range of 0..1 shows an idle, empty gauge. setPanelEnabled switches it to 0..0, which Qt
    // draws as a running busy indicator.
    gauge->setRange(0, 1);
    gauge->setTextVisible(false);
    gauge->setFixedWidth(48);
    gauge->setMaximumHeight(14);
    gauge->setEnabled(false);
    return gauge;
}

}  // namespace

TStatusBar::TStatusBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    texts_[0] = TextPanel(QStringLiteral("状态："), this, QFrame::Raised);
    panels_[0] = texts_[0];
    panels_[1] = Gauge(this);
    texts_[2] = TextPanel(QStringLiteral("流逝时间："), this, QFrame::Raised);
    panels_[2] = texts_[2];
    texts_[3] = TextPanel(QStringLiteral("00:00:00"), this, QFrame::Sunken);
    panels_[3] = texts_[3];
    panels_[4] = Glyph("network-transmit-receive", this);
    panels_[5] = Gauge(this);

    auto *traffic = new QFrame(this);
    traffic->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto *trafficLayout = new QHBoxLayout(traffic);
    trafficLayout->setContentsMargins(1, 0, 1, 0);
    trafficLayout->setSpacing(0);
    trafficLayout->addWidget(Glyph("network-transmit", traffic));
    texts_[6] = new QLabel(QStringLiteral(" 流量："), traffic);
    trafficLayout->addWidget(texts_[6]);
    panels_[6] = traffic;

    texts_[7] = TextPanel(QString(), this, QFrame::Sunken);
    texts_[7]->setMinimumWidth(60);
    panels_[7] = texts_[7];
    texts_[8] = TextPanel(QStringLiteral("信息："), this, QFrame::Raised);
    panels_[8] = texts_[8];
    texts_[9] = TextPanel(QString(), this, QFrame::Sunken);
    panels_[9] = texts_[9];

    for (size_t i = 0; i < panels_.size(); ++i) {
        panels_[i]->setObjectName(QStringLiteral("StatusBarPanel%1").arg(i));
        // Only the information panel gets stretch 1, so it takes all spare width and the other
        // panels keep their natural size.
        layout->addWidget(panels_[i], i == InfoPanel ? 1 : 0);
    }
}

QString TStatusBar::panelText(int panel) const
{
    // at() throws std::out_of_range for an index outside 0..9. A panel without a label, such as
    // gauge 1, reads as an empty string.
    const QLabel *label = texts_.at(static_cast<size_t>(panel));
    return label ? label->text() : QString();
}

void TStatusBar::setPanelText(int panel, const QString &text)
{
    // Text sent to a panel without a label, such as a gauge or the glyph, is ignored.
    if (QLabel *label = texts_.at(static_cast<size_t>(panel)))
        label->setText(text);
}

void TStatusBar::setPanelEnabled(int panel, bool enabled)
{
    // Every slot of panels_ is filled in the constructor, so no null check is needed here.
    QWidget *w = panels_.at(static_cast<size_t>(panel));
    w->setEnabled(enabled);
    // A gauge runs only while enabled.
    if (auto *gauge = qobject_cast<QProgressBar *>(w))
        gauge->setRange(0, enabled ? 0 : 1);
}

bool TStatusBar::panelEnabled(int panel) const
{
    return panels_.at(static_cast<size_t>(panel))->isEnabled();
}
