/*
 * Checks TSyncSocket against real loopback TCP connections. Peer owns a listener on a
 * kernel-chosen port, and its Connect drives the socket under test before accepting the far end,
 * so every test has a connected pair. The tests cover line splitting, time-outs, a cancel raised
 * from the thread pump hook, discarding input, filtering accepted data connections by host, and
 * block-wise file transfer with per-block events. Threads feed or drain the peer wherever one side
 * could block the other.
 */
#include "client/ftp/sync_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "client/ftp/ftp_errors.h"
#include "client/ftp/pump.h"
#include "tests/support/temp_dir.h"

namespace {

// Port 0 in the returned address asks the kernel to choose a free port when it is bound.
sockaddr_in Loopback(const char *host, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host, &address.sin_addr);
    return address;
}

// A peer for one socket under test.
class Peer {
public:
    // Binding to port 0 and then reading the address back with getsockname gives the port actually
    // assigned, which Connect hands to the socket under test.
    Peer()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback("127.0.0.1", 0);
        bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(listener_, 4);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    // The accepted end is closed only if Close has not already done so, because Close sets fd_
    // back to -1.
    ~Peer()
    {
        if (fd_ >= 0)
            close(fd_);
        close(listener_);
    }
    int port() const { return port_; }
    // Connects the socket under test and takes the other end.
    void Connect(TSyncSocket &socket)
    {
        socket.Host = "127.0.0.1";
        socket.Port = port_;
        socket.Connect();
        // Accepting after socket.Connect has returned works because the listen backlog holds the
        // finished connection until accept4 takes it.
        fd_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // ASSERT_EQ fails the test on a short or failed send, and returns only from this helper.
    void Send(const std::string &bytes) { ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
    void Close()
    {
        close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }

private:
    int listener_ = -1;
    int port_ = 0;
    int fd_ = -1;
};

// Binding the source address before connect sets the host the far side sees, so a test can pose as
// a second loopback host such as 127.0.0.2.
int ConnectFrom(const char *source, const SocketAddress &target)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = Loopback(source, 0);
    bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
    connect(fd, target.Raw(), target.length);
    return fd;
}

// Waits (up to ten seconds, a hang guard) until something can be read.
bool WaitForData(TSyncSocket &socket)
{
    // 10000 polls at 1000 microseconds each come to about ten seconds.
    for (int i = 0; i < 10000; ++i) {
        if (socket.DataAvailable())
            return true;
        usleep(1000);
    }
    return false;
}

std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

TEST(SyncSocket, LinesComeWithTheirEndsAndTheLastOneWithout)
{
    TSyncSocket socket;
    Peer peer;
    peer.Connect(socket);
    EXPECT_TRUE(socket.Connected());
    peer.Send("one\r\ntwo\nthree");
    peer.Close();
    // After the peer closes, the unterminated tail comes back as "three", and each later read
    // returns an empty string.
    for (const char *expected : {"one\r\n", "two\n", "three", "", ""})
        EXPECT_EQ(socket.ReadLine(), expected);
}

TEST(SyncSocket, LongLinesComeInBufferSizedPieces)
{
    TSyncSocket socket;
    Peer peer;
    peer.Connect(socket);
    // The send runs on its own thread, so a send that blocks on full socket buffers cannot stall
    // the reads below.
    std::thread writer([&] {
        peer.Send(std::string(70000, 'x') + "\nnext\n");
        peer.Close();
    });
    // A line longer than the block size comes back as exactly kBlockSize bytes with no line end.
    // The rest of the line, with its "\n", follows in the next read.
    EXPECT_EQ(socket.ReadLine(), std::string(TSyncSocket::kBlockSize, 'x'));
    EXPECT_EQ(socket.ReadLine(), std::string(70000 - TSyncSocket::kBlockSize, 'x') + "\n");
    EXPECT_EQ(socket.ReadLine(), "next\n");
    EXPECT_EQ(socket.ReadLine(), "");
    writer.join();
}

TEST(SyncSocket, SilentPeerTimesOut)
{
    TSyncSocket socket;
    Peer peer;
    peer.Connect(socket);
    // With a short TimeOut and a peer that never writes, ReadLine has to throw ESockError instead
    // of waiting.
    socket.TimeOut = 100;
    try {
        socket.ReadLine();
        FAIL() << "no time-out";
    } catch (const ESockError &e) {
        EXPECT_STREQ(e.what(), "Connection Timed out");
    }
}

TEST(SyncSocket, CancelFromThePumpEndsTheWaitOnce)
{
    TSyncSocket socket;
    Peer peer;
    peer.Connect(socket);
    int pumped = 0;
    // The hook is called while ReadLine waits. The third call cancels, and ++pumped equals 3 only
    // once, so only one cancel is raised.
    SetThreadPumpHook([&] {
        if (++pumped == 3)
            socket.Cancel();
    });
    try {
        socket.ReadLine();
        FAIL() << "not cancelled";
    } catch (const EAbortError &e) {
        EXPECT_STREQ(e.what(), "Socket readln aborted");
    }
    // The hook captures locals by reference, so it is cleared before they go out of scope. Reading
    // afterwards shows that the cancel ended one wait and left the socket usable.
    SetThreadPumpHook(nullptr);
    peer.Send("still here\n");
    EXPECT_EQ(socket.ReadLine(), "still here\n");
}

TEST(SyncSocket, DiscardDropsWhatHasArrived)
{
    TSyncSocket socket;
    Peer peer;
    peer.Connect(socket);
    peer.Send("late reply\r\n");
    EXPECT_EQ(socket.ReadLine(), "late reply\r\n");
    // Once the whole line has been read, nothing is left buffered or pending.
    EXPECT_FALSE(socket.DataAvailable());
    peer.Send("stray\r\n");
    // Loopback data still arrives asynchronously, so the test polls before discarding.
    ASSERT_TRUE(WaitForData(socket));
    socket.DiscardInput();
    EXPECT_FALSE(socket.DataAvailable());
    peer.Close();
    // The end of the stream also counts as readable. Discarding at that point is what lets
    // PeerClosed report the close.
    ASSERT_TRUE(WaitForData(socket));
    socket.DiscardInput();
    EXPECT_TRUE(socket.PeerClosed());
}

TEST(SyncSocket, AcceptTakesOnlyTheAllowedHost)
{
    TSyncSocket control;
    Peer peer;
    peer.Connect(control);
    TSyncSocket data;
    data.Listen(control.LocalAddress());
    const SocketAddress target = data.LocalAddress();
    // Both clients connect before Accept runs, so the backlog already holds the stranger ahead of
    // the server.
    const int stranger = ConnectFrom("127.0.0.2", target);
    const int server = ConnectFrom("127.0.0.1", target);
    std::vector<std::string> refused;
    // Accept skips connections from any host other than the control connection's remote host, and
    // passes each refused host to the callback. It returns with the allowed connection.
    data.Accept(control.RemoteAddress(), 10000, [&](const std::string &peerHost) { refused.push_back(peerHost); });
    EXPECT_EQ(refused, std::vector<std::string>{"127.0.0.2"});
    // 16 is the length of the literal without its terminating null.
    ASSERT_EQ(send(server, "from the server\n", 16, 0), 16);
    EXPECT_EQ(data.ReadLine(), "from the server\n");
    close(stranger);
    close(server);
}

TEST(SyncSocket, AcceptHasATimeLimit)
{
    TSyncSocket control;
    Peer peer;
    peer.Connect(control);
    TSyncSocket data;
    data.Listen(control.LocalAddress());
    try {
        // A null callback is accepted, and with no client the short limit ends in ESockError.
        data.Accept(control.RemoteAddress(), 100, nullptr);
        FAIL() << "accepted";
    } catch (const ESockError &e) {
        EXPECT_STREQ(e.what(), "Accepting Timed out");
    }
}

TEST(SyncSocket, FilesMoveInBlocksWithEvents)
{
    amb::test::TempDir dir;
    const std::string contents = Pattern(1000000);
    const std::string source = dir.write("source.bin", contents);

    TSyncSocket sender;
    Peer peer;
    peer.Connect(sender);
    int sentEvents = 0;
    sender.OnPacketSent = [&] { ++sentEvents; };
    std::string received;
    // The reader drains the peer until recv returns 0, which happens after sender.Close below.
    // Without this thread, SendFile could block once the socket buffers fill.
    std::thread reader([&] {
        char chunk[65536];
        ssize_t n;
        while ((n = recv(peer.fd(), chunk, sizeof chunk, 0)) > 0)
            received.append(chunk, static_cast<size_t>(n));
    });
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    // Sending starts at file offset 1000, so 1000000 - 1000 = 999000 bytes should go out.
    sender.SendFile(in, 1000);
    close(in);
    sender.Close();
    reader.join();
    EXPECT_EQ(received, contents.substr(1000));
    EXPECT_EQ(sender.BytesSent(), 999000);
    // At least one event per full block is required. The >= leaves room for an extra event on the
    // partial last block.
    EXPECT_GE(sentEvents, 999000 / int(TSyncSocket::kBlockSize));

    TSyncSocket receiver;
    Peer other;
    other.Connect(receiver);
    int receivedEvents = 0;
    receiver.OnPacketRecvd = [&] { ++receivedEvents; };
    std::thread writer([&] {
        other.Send(contents);
        other.Close();
    });
    const std::string target = dir.path() + "target.bin";
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // ReceiveFile keeps writing until the writer's Close ends the stream.
    receiver.ReceiveFile(out, target);
    close(out);
    writer.join();
    EXPECT_EQ(amb::test::readFile(target), contents);
    EXPECT_EQ(receiver.BytesReceived(), 1000000);
    EXPECT_GE(receivedEvents, 1000000 / int(TSyncSocket::kBlockSize));
}

}  // namespace
