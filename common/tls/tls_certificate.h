#pragma once
#include <string>

// What a user needs to judge a peer's certificate.
struct TlsCertificateInfo {
    std::string subject;  // one line, e.g. "CN=ftp.example.com, O=Example"
    std::string issuer;
    std::string notBefore;  // "YYYY-MM-DD HH:MM:SS UTC"
    std::string notAfter;
    std::string fingerprint;  // SHA-256 of the DER form, "AB:CD:..." (95 characters)

    bool Empty() const { return fingerprint.empty(); }
};

// The SHA-256 fingerprint of the first certificate in a PEM file; empty
// (error set) when the file holds none.
std::string CertificateFileFingerprint(const std::string &certFile, std::string &error);

// Makes a key (EC P-256) and a self-signed certificate for commonName, valid
// for ten years, and stores both as PEM files with mode 0600, each replaced
// atomically. False with error set when either cannot be made or written.
bool MakeSelfSignedCertificate(const std::string &certFile, const std::string &keyFile, const std::string &commonName,
                               std::string &error);

// The newest error of OpenSSL's queue as one line (the queue is emptied), or
// fallback when the queue is empty.
std::string TlsErrorText(const std::string &fallback);
