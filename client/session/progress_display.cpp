/*
 * Draws a running transfer from the engine's events: the window title, the progress bar, the
 * status panels and the busy animation. TransactionStart resets the counters and shows the busy
 * animation. Each packet event passes the remote session's cumulative byte count to Packet, which
 * throttles redraws through Clock. TransactionStop clears everything and restores the product
 * title. The label and total come from ctx_.Session. Every bar update also emits ProgressChanged
 * so other indicators can follow.
 */
#include "client/session/progress_display.h"

#include <QMainWindow>
#include <chrono>

#include "client/core/client_context.h"
#include "client/core/product.h"
#include "client/remote/remote_session.h"
#include "client/session/session_texts.h"
#include "client/widgets/busy_animation.h"
#include "client/widgets/main_widgets.h"
#include "client/widgets/progress_bar.h"
#include "client/widgets/status_bar.h"
#include "common/texts.h"

namespace {

QString Utf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// The default Clock is a steady clock, so changes to the wall clock cannot make elapsed times or
// redraw gaps negative.
int64_t SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ProgressTexts TransferProgressTexts(const QString &label, int64_t bytes, int64_t total, int64_t elapsedMs, bool sending)
{
    // The bandwidth is the bytes moved over elapsedMs since the transfer began, so it is an
    // average, not the current rate. One text serves both Tip and Traffic.
    const QString bandwidth = Utf8(BandwidthText(bytes, elapsedMs));
    ProgressTexts texts;
    texts.Title = QStringLiteral("已完成：") + Utf8(PercentText(total, bytes));
    texts.Info = label + QStringLiteral("  已完成：") + Utf8(SizeText(bytes));
    // Sending and receiving differ only in the spacing before "平均带宽：".
    texts.Tip = label + (sending ? QStringLiteral("  平均带宽：") : QStringLiteral("   平均带宽：")) + bandwidth;
    texts.Traffic = bandwidth;
    return texts;
}

ProgressDisplay::ProgressDisplay(ClientContext &context, RemoteSession &remote, FrameWidgets &frame,
                                 BusyAnimation &busy, QObject *parent)
    : QObject(parent), Clock(SteadyMilliseconds), ctx_(context), remote_(remote), frame_(frame), busy_(busy)
{
    setObjectName(QStringLiteral("ProgressDisplay"));
    EngineEvents &events = remote_.Events();
    connect(&events, &EngineEvents::TransactionStart, this, &ProgressDisplay::FTPEngineTransactionStart);
    connect(&events, &EngineEvents::TransactionStop, this, &ProgressDisplay::FTPEngineTransactionStop);
    connect(&events, &EngineEvents::PacketRecvd, this, &ProgressDisplay::FTPEnginePacketRecvd);
    connect(&events, &EngineEvents::PacketSent, this, &ProgressDisplay::FTPEnginePacketSent);
}

void ProgressDisplay::SetTitle(const QString &title)
{
    if (frame_.Form)
        frame_.Form->setWindowTitle(title);
}

void ProgressDisplay::SetBar(int64_t maximum, int64_t position, const QString &tip)
{
    // The bar is driven only when the frame's widget is a TProgressBar, whose 64-bit setters take
    // sizes beyond int. The signal goes out either way.
    if (auto *bar = qobject_cast<TProgressBar *>(frame_.ProgressBar)) {
        bar->SetRange64(0, maximum);
        bar->SetPosition64(position);
        bar->setToolTip(tip);
    }
    emit ProgressChanged(position, maximum, tip);
}

void ProgressDisplay::FTPEngineTransactionStart()
{
    // Resetting blocks_ makes the first packet of the new transfer draw at once, whatever time has
    // passed.
    blocks_ = 0;
    startMs_ = Clock();
    lastDrawMs_ = startMs_;
    const QString host = Utf8(remote_.Host());
    if (TStatusBar *status = frame_.StatusBar) {
        status->setPanelText(TStatusBar::InfoPanel, QStringLiteral("节点 “%1” 开始传输信息").arg(host));
        status->setPanelEnabled(TStatusBar::TransferGaugePanel, true);
    }
    SetBar(0, 0, QString());
    SetTitle(QStringLiteral("正在传送"));
    busy_.ShowBusyAnimation(BusyKind::CopyFiles);
}

void ProgressDisplay::FTPEnginePacketRecvd()
{
    Packet(remote_.BytesReceived(), false);
}

void ProgressDisplay::FTPEnginePacketSent()
{
    Packet(remote_.BytesSent(), true);
}

void ProgressDisplay::Packet(int64_t bytes, bool sending)
{
    ++blocks_;
    // The total is set for this transfer in the session state; 0 or less means unknown.
    const int64_t total = ctx_.Session.ProgressTotal;
    const int64_t now = Clock();
    // With no known total, nothing counts as finished and only the timer decides.
    const bool finished = total > 0 && bytes >= total;
    // Redraws are skipped only after the first block, before the total is reached, and within
    // RedrawIntervalMs of the last drawing. For example: a drawing at 0 ms, a packet at 40 ms
    // skipped, a packet at 120 ms drawn, and the next drawing due at 220 ms.
    if (blocks_ > 1 && !finished && now - lastDrawMs_ < RedrawIntervalMs)
        return;
    // Time is measured from the last drawing, not from the last packet, so a steady stream still
    // redraws about every 100 ms.
    lastDrawMs_ = now;
    const ProgressTexts texts =
        TransferProgressTexts(ctx_.Session.TransferLabel, bytes, total, now - startMs_, sending);
    SetTitle(texts.Title);
    SetBar(total, bytes, texts.Tip);
    if (TStatusBar *status = frame_.StatusBar) {
        status->setPanelText(TStatusBar::InfoPanel, texts.Info);
        status->setPanelText(TStatusBar::TrafficPanel, texts.Traffic);
    }
}

void ProgressDisplay::FTPEngineTransactionStop()
{
    // The bar goes back to the 0..0 range, which the tray indicator takes as idle.
    blocks_ = 0;
    SetBar(0, 0, QString());
    if (TStatusBar *status = frame_.StatusBar) {
        status->setPanelText(TStatusBar::TrafficPanel, QString());
        status->setPanelText(TStatusBar::InfoPanel,
                             QStringLiteral("节点 “%1” 的信息传输结束").arg(Utf8(remote_.Host())));
        status->setPanelEnabled(TStatusBar::TransferGaugePanel, false);
    }
    // The title goes back to the product name, replacing the transfer's percentage.
    SetTitle(QString::fromUtf8(kProductTitle));
    busy_.HideBusyAnimation();
}
