#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class BusyAnimation;
class ClientContext;
class RemoteSession;
struct FrameWidgets;

// The texts of one drawing of a running transfer.
struct ProgressTexts {
    QString Title;  // "已完成：42%"
    QString Info;  // status panel 9: label + "  已完成：" + bytes so far
    QString Tip;  // progress bar hint and tray tooltip: label + bandwidth
    QString Traffic;  // status panel 7: the bandwidth
};

// label is the transfer's caption (SessionState::TransferLabel), bytes the
// bytes moved so far of total, elapsed the time since the transfer began.
ProgressTexts TransferProgressTexts(const QString &label, int64_t bytes, int64_t total, int64_t elapsedMs,
                                    bool sending);

// Shows the foreground engine's transfers: the window title, the progress
// bar, the status panels (transfer gauge, traffic, information) and the
// busy animation, from the engine's transaction and packet events and the
// label and total that the transfer step put in the session state.
//
// A packet event comes with every data block; drawing each one would slow
// a fast transfer, so the display is drawn for the first block, for the
// last (the total reached) and otherwise at most once per RedrawIntervalMs.
class ProgressDisplay : public QObject {
    Q_OBJECT
public:
    static constexpr int64_t RedrawIntervalMs = 100;

    ProgressDisplay(ClientContext &context, RemoteSession &remote, FrameWidgets &frame, BusyAnimation &busy,
                    QObject *parent = nullptr);

    void FTPEngineTransactionStart();
    void FTPEngineTransactionStop();
    void FTPEnginePacketRecvd();
    void FTPEnginePacketSent();

    // Blocks since the transfer started.
    int64_t BlockCount() const { return blocks_; }
    // Monotonic milliseconds; tests put a clock of their own here.
    std::function<int64_t()> Clock;

signals:
    // Each drawing and each reset; the tray indicator follows it (an empty
    // range 0..0 is the idle state).
    void ProgressChanged(int64_t position, int64_t maximum, const QString &tip);

private:
    void Packet(int64_t bytes, bool sending);
    void SetTitle(const QString &title);
    void SetBar(int64_t maximum, int64_t position, const QString &tip);

    ClientContext &ctx_;
    RemoteSession &remote_;
    FrameWidgets &frame_;
    BusyAnimation &busy_;
    int64_t blocks_ = 0;
    int64_t startMs_ = 0;
    int64_t lastDrawMs_ = 0;
};
