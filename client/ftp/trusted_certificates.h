#pragma once
#include <map>
#include <string>

// The server certificates a user chose to trust although no CA vouches for
// them: one SHA-256 fingerprint per host, in a text file of lines
// "host fingerprint", written atomically with mode 0600. The file is read
// afresh on every question, so several windows share one store.
class TTrustedCertificates {
public:
    enum class Verdict {
        Unknown,  // no fingerprint kept for the host
        Trusted,  // the kept fingerprint is this one
        Changed,  // another fingerprint is kept: the certificate has changed
    };

    explicit TTrustedCertificates(std::string path) : path_(std::move(path)) { }

    // knownFingerprint receives the kept fingerprint, if any.
    Verdict Check(const std::string &host, const std::string &fingerprint,
                  std::string *knownFingerprint = nullptr) const;
    // Keeps fingerprint for host, replacing an older one. False with error
    // set when the host name cannot be kept or the file cannot be written.
    bool Trust(const std::string &host, const std::string &fingerprint, std::string &error) const;

private:
    std::map<std::string, std::string> Load() const;

    std::string path_;
};
