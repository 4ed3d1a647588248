#pragma once
#include <QWidget>
#include <array>

class QLabel;
class QProgressBar;

// The status bar of the main window with its ten panels, in order: the label
// "状态：", the busy gauge, the label "流逝时间：", the elapsed connection time,
// a glyph, the transfer gauge, a glyph with the label " 流量：", the traffic
// text, the label "信息：" and the information text.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int PanelCount = 10;
    static constexpr int BusyGaugePanel = 1;
    static constexpr int ElapsedPanel = 3;
    static constexpr int TransferGaugePanel = 5;
    static constexpr int TrafficPanel = 7;
    static constexpr int InfoPanel = 9;

    explicit TStatusBar(QWidget *parent = nullptr);

    QString panelText(int panel) const;
    void setPanelText(int panel, const QString &text);
    void setPanelEnabled(int panel, bool enabled);
    bool panelEnabled(int panel) const;
    QWidget *panel(int index) const { return panels_.at(static_cast<size_t>(index)); }

private:
    std::array<QWidget *, PanelCount> panels_{};
    std::array<QLabel *, PanelCount> texts_{};  // the label holding a panel's text, if any
};
