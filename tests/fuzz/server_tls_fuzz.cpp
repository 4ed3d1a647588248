// What a client sends after AUTH TLS, as dockhand's control connection
// takes it: bytes arrive in pieces and go to a server-side TLS connection in
// memory mode, which answers, fails or waits for more. Whatever the bytes
// (a hello, garbage, alerts, records cut short), nothing crashes, the answer
// of each step stays small, and a failure says why.
#include <algorithm>
#include <cstdint>
#include <string>

#include "common/tls/tls_certificate.h"
#include "common/tls/tls_connection.h"
#include "common/tls/tls_context.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// The certificate the server offers: made once per run.
const TlsContext &ServerContext()
{
    static const TlsContext context = [] {
        amb::fuzz::ScratchFolder scratch;
        std::string error;
        TlsContext server = TlsContext::Server();
        if (!MakeSelfSignedCertificate(scratch.File("cert.pem"), scratch.File("key.pem"), "fuzz", error) ||
            !server.LoadCertificate(scratch.File("cert.pem"), scratch.File("key.pem"), error))
            amb::fuzz::Fail(error.c_str());
        return server;
    }();
    return context;
}

// One socket read's worth of bytes at most.
constexpr size_t kPiece = 61;
// A server's answer to one piece: its hello, certificate and an alert at most.
constexpr size_t kMostOutput = 16 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TlsConnection tls(ServerContext());
    tls.SetSessionContext("fuzz/1");
    const char *bytes = reinterpret_cast<const char *>(data);
    char plain[4096];
    for (size_t offset = 0; offset < size; offset += kPiece) {
        tls.Feed(bytes + offset, std::min(kPiece, size - offset));
        TlsConnection::Io io = TlsConnection::Io::WantRead;
        if (!tls.HandshakeDone())
            io = tls.Handshake();
        size_t count = 0;
        while (tls.HandshakeDone() && (io = tls.Read(plain, sizeof plain, count)) == TlsConnection::Io::Done)
            AMB_FUZZ_CHECK(count > 0 && count <= sizeof plain);
        AMB_FUZZ_CHECK(tls.TakeOutput().size() <= kMostOutput);
        AMB_FUZZ_CHECK(io != TlsConnection::Io::WantWrite);  // memory mode never waits to write
        if (io == TlsConnection::Io::Failed) {
            AMB_FUZZ_CHECK(!tls.ErrorText().empty());
            break;
        }
        if (io == TlsConnection::Io::Closed)
            break;
    }
    return 0;
}
