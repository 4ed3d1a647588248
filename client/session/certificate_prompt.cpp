/*
 * Puts the engine's certificate questions to the user and turns the answer into a
 * TCertificateAnswer. The constructor hands the remote session the path formed by appending
 * TrustFileName to programFolder. It then handles each VerifyCertificate event by filling the
 * answer reference the event carries with the result of AskUser. AskUser shows a three-button
 * choice whose text comes from CertificateQuestionText, and logs both a changed certificate and
 * any refusal to the status log.
 */
#include "client/session/certificate_prompt.h"

#include <QStringList>

#include "client/core/client_context.h"
#include "client/remote/remote_session.h"
#include "common/platform/dialogs.h"

namespace {

QString Utf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// The answers in the order the buttons show them.
constexpr TCertificateAnswer kAnswers[] = {TCertificateAnswer::Trust, TCertificateAnswer::Once,
                                           TCertificateAnswer::Reject};
// Index of "拒绝" in kAnswers and in the button list. It is passed to Choose both as the default and
// as the escape choice, and it is the fallback for any out-of-range result.
constexpr int kRejectChoice = 2;

}  // namespace

QString CertificateQuestionText(const TCertificateQuestion &question)
{
    const TlsCertificateInfo &c = question.certificate;
    QStringList lines;
    // A non-empty knownFingerprint means some other certificate was trusted for this host before.
    // The text then opens with the change warning and both fingerprints; otherwise it opens with
    // the plain "cannot verify" line.
    if (!question.knownFingerprint.empty()) {
        lines << QStringLiteral("警告：服务器 “%1” 的证书已经改变！").arg(Utf8(question.host))
              << QStringLiteral("这可能是有人在截取您的连接。除非您确知服务器更换了证书，否则请拒绝。") << QString()
              << QStringLiteral("以前信任的指纹：") + Utf8(question.knownFingerprint)
              << QStringLiteral("现在的指纹：") + Utf8(c.fingerprint) << QString();
    } else {
        lines << QStringLiteral("服务器 “%1” 的证书无法验证。").arg(Utf8(question.host)) << QString();
    }
    lines << QStringLiteral("原因：") + Utf8(question.problem);
    lines << QStringLiteral("主题：") + Utf8(c.subject);
    lines << QStringLiteral("颁发者：") + Utf8(c.issuer);
    lines << QStringLiteral("有效期：%1 至 %2").arg(Utf8(c.notBefore), Utf8(c.notAfter));
    lines << QStringLiteral("SHA-256 指纹：") + Utf8(c.fingerprint);
    lines << QString() << QStringLiteral("要信任此证书吗？");
    return lines.join(QLatin1Char('\n'));
}

CertificatePrompt::CertificatePrompt(ClientContext &context, RemoteSession &remote, const std::string &programFolder,
                                     QObject *parent)
    : QObject(parent), ctx_(context)
{
    setObjectName(QStringLiteral("CertificatePrompt"));
    remote.SetTrustFile(programFolder + TrustFileName);
    // The handler answers synchronously: the question's result is written through the answer
    // reference the event passes.
    connect(&remote.Events(), &EngineEvents::VerifyCertificate, this,
            [this](const TCertificateQuestion &question, TCertificateAnswer &answer) { answer = AskUser(question); });
}

TCertificateAnswer CertificatePrompt::AskUser(const TCertificateQuestion &question)
{
    // A change is written to the status log before the dialog opens, so the log keeps both
    // fingerprints whatever the user then picks.
    const bool changed = !question.knownFingerprint.empty();
    if (changed)
        ctx_.LogStatus(
            0,
            QStringLiteral("WARNING: the certificate of \"%1\" has changed: trusted %2, now %3")
                .arg(Utf8(question.host), Utf8(question.knownFingerprint), Utf8(question.certificate.fingerprint)));
    const QStringList choices{QStringLiteral("信任此证书"), QStringLiteral("仅本次"), QStringLiteral("拒绝")};
    // A changed certificate gets an Error dialog with its own caption; an unverifiable one gets a
    // Warning dialog.
    const int choice =
        AppDialogs().Choose(changed ? MessageKind::Error : MessageKind::Warning,
                            changed ? QStringLiteral("证书已经改变") : QStringLiteral("无法验证服务器的证书"),
                            CertificateQuestionText(question), choices, kRejectChoice, kRejectChoice);
    // Any result outside 0..2 maps to Reject. For example, -1 gives kAnswers[2].
    const TCertificateAnswer answer = kAnswers[choice >= 0 && choice < 3 ? choice : kRejectChoice];
    if (answer == TCertificateAnswer::Reject)
        ctx_.LogStatus(0, QStringLiteral("Certificate of \"%1\" refused").arg(Utf8(question.host)));
    return answer;
}
