#pragma once
#include <QObject>
#include <QString>
#include <string>

#include "client/remote/engine_events.h"

class ClientContext;
class RemoteSession;

// The question about a server certificate that no CA vouches for: the
// host, why the check failed, subject, issuer, validity and SHA-256
// fingerprint. When another certificate was trusted for the host before,
// the text opens with a warning naming both fingerprints.
QString CertificateQuestionText(const TCertificateQuestion &question);

// Puts the engine's certificate questions to the user with the answers
// "信任此证书" / "仅本次" / "拒绝", and keeps the fingerprints the user
// trusts in the program folder's file of trusted certificates.
class CertificatePrompt : public QObject {
    Q_OBJECT
public:
    static constexpr const char *TrustFileName = "TrustedCertificates.txt";

    CertificatePrompt(ClientContext &context, RemoteSession &remote, const std::string &programFolder,
                      QObject *parent = nullptr);

    TCertificateAnswer AskUser(const TCertificateQuestion &question);

private:
    ClientContext &ctx_;
};
