#include "common/tls/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>

#include "common/tls/tls_certificate.h"

namespace {

// Names the server's sessions, so that a session is only resumed by the
// kind of server that made it.
const unsigned char kSessionContext[] = "dockhand-ftps";

}  // namespace

TlsContext::TlsContext(Role role, ssl_ctx_st *context) : role_(role), context_(context, SSL_CTX_free)
{
    if (context == nullptr)
        throw std::runtime_error("Cannot set up TLS: " + TlsErrorText("out of memory"));
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // A partial write may be retried with a moved buffer of the same bytes.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Whole socket reads instead of one for each record header and body.
    SSL_CTX_set_read_ahead(context, 1);
}

TlsContext TlsContext::Client()
{
    TlsContext context(Role::Client, SSL_CTX_new(TLS_client_method()));
    if (SSL_CTX_set_default_verify_paths(context.Raw()) != 1)
        ERR_clear_error();  // without a CA store every certificate is unknown and goes to the user
    // The handshake always completes; the engine judges the verdict itself
    // (a user may trust an unknown certificate).
    SSL_CTX_set_verify(context.Raw(), SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_session_cache_mode(context.Raw(), SSL_SESS_CACHE_CLIENT);
    return context;
}

TlsContext TlsContext::Server()
{
    TlsContext context(Role::Server, SSL_CTX_new(TLS_server_method()));
    SSL_CTX_set_session_cache_mode(context.Raw(), SSL_SESS_CACHE_SERVER);
    SSL_CTX_set_session_id_context(context.Raw(), kSessionContext, sizeof kSessionContext - 1);
    return context;
}

bool TlsContext::LoadCertificate(const std::string &certFile, const std::string &keyFile, std::string &error)
{
    if (SSL_CTX_use_certificate_chain_file(Raw(), certFile.c_str()) != 1) {
        error = "Cannot load the certificate \"" + certFile + "\": " + TlsErrorText("unreadable");
        return false;
    }
    if (SSL_CTX_use_PrivateKey_file(Raw(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        error = "Cannot load the key \"" + keyFile + "\": " + TlsErrorText("unreadable");
        return false;
    }
    if (SSL_CTX_check_private_key(Raw()) != 1) {
        error = "The key \"" + keyFile + "\" does not belong to the certificate \"" + certFile + "\"";
        ERR_clear_error();
        return false;
    }
    return true;
}
