#pragma once
#include <QDialog>
#include <string>

#include "server/app/server_settings.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QSpinBox;

// The options dialog, one page each for the server's limits and login
// confirmation, its network settings and TLS.
class TOptionForm : public QDialog {
    Q_OBJECT
public:
    // settings.LoginHint is the login confirmation shown; tlsFingerprint is
    // the certificate's in use (shown only, empty while TLS is unavailable).
    TOptionForm(const TServerSettings &settings, const std::string &tlsFingerprint, QWidget *parent = nullptr);
    // The settings given, with the dialog's values in place.
    TServerSettings Result() const;

    QSpinBox *MaxClientEdit() const { return maxClient_; }
    QSpinBox *PortEdit() const { return port_; }
    QCheckBox *ConfirmLoginBox() const { return confirm_; }
    QLineEdit *CertificateEdit() const { return certFile_; }
    QLineEdit *KeyEdit() const { return keyFile_; }
    QCheckBox *RequireTlsBox() const { return requireTls_; }
    QCheckBox *TlsReuseBox() const { return tlsReuse_; }

public slots:
    // Closes the dialog only when every address and range can be used; the
    // first that cannot is explained and gets the focus.
    void OkClick();

private:
    QWidget *CreateGeneralPage(const TServerSettings &settings);
    QWidget *CreateNetworkPage(const TServerSettings &settings);
    QWidget *CreateSecurityPage(const TServerSettings &settings, const std::string &tlsFingerprint);
    QLineEdit *AddTextRow(QFormLayout *form, const char *name, const QString &label, const std::string &text);
    // Seconds, with 0 meaning no limit.
    QSpinBox *AddTimeoutRow(QFormLayout *form, const char *name, const QString &label, int seconds);
    // A line for a PEM file with a button that chooses one.
    QLineEdit *AddFileRow(QFormLayout *form, const char *name, const QString &label, const std::string &file);

    TServerSettings settings_;
    QSpinBox *maxClient_;
    QSpinBox *port_;
    QCheckBox *confirm_;
    QLineEdit *listenAddress_;
    QSpinBox *maxPerAddress_;
    QLineEdit *passivePorts_;
    QLineEdit *externalAddress_;
    QSpinBox *idleTimeout_;
    QSpinBox *loginTimeout_;
    QSpinBox *dataTimeout_;
    QComboBox *nameEncoding_;
    QLineEdit *certFile_;
    QLineEdit *keyFile_;
    QCheckBox *makeCertificate_;
    QCheckBox *requireTls_;
    QCheckBox *tlsReuse_;
};
