#pragma once
#include <memory>
#include <string>

struct ssl_ctx_st;

// The settings shared by many TLS connections: protocol versions (TLS 1.2
// and newer), the trusted CA store (clients), the certificate and key
// (servers) and the server's session cache. Copies share one OpenSSL
// context; it may be used from several threads at once.
class TlsContext {
public:
    enum class Role { Client, Server };

    // A client context that trusts the system's CA store.
    static TlsContext Client();
    // A server context without a certificate yet, with a session cache so
    // that data connections can resume the control connection's session.
    static TlsContext Server();

    // Loads a certificate chain and its private key from PEM files and
    // checks that they belong together. False with error set otherwise.
    bool LoadCertificate(const std::string &certFile, const std::string &keyFile, std::string &error);

    Role GetRole() const { return role_; }
    ssl_ctx_st *Raw() const { return context_.get(); }

private:
    TlsContext(Role role, ssl_ctx_st *context);

    Role role_;
    std::shared_ptr<ssl_ctx_st> context_;
};
