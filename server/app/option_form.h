#pragma once
#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The options dialog: client limit, port, login confirmation and TLS.
class TOptionForm : public QDialog {
    Q_OBJECT
public:
    struct Values {
        int MaxClients = 20;
        int Port = 21;
        bool ConfirmLogins = true;
        std::string TlsCertFile;  // empty: the self-signed certificate
        std::string TlsKeyFile;
        bool RequireTls = false;
        bool RequireTlsSessionReuse = true;
        std::string TlsFingerprint;  // shown only: the certificate in use
    };

    explicit TOptionForm(const Values &values, QWidget *parent = nullptr);
    Values Result() const;

    QSpinBox *MaxClientEdit() const { return maxClient_; }
    QSpinBox *PortEdit() const { return port_; }
    QCheckBox *ConfirmLoginBox() const { return confirm_; }
    QLineEdit *CertificateEdit() const { return certFile_; }
    QLineEdit *KeyEdit() const { return keyFile_; }
    QCheckBox *RequireTlsBox() const { return requireTls_; }
    QCheckBox *TlsReuseBox() const { return tlsReuse_; }

private:
    // A line for a PEM file with a button that chooses one.
    QLineEdit *AddFileRow(class QFormLayout *form, const char *name, const QString &label, const std::string &file);

    QSpinBox *maxClient_;
    QSpinBox *port_;
    QCheckBox *confirm_;
    QLineEdit *certFile_;
    QLineEdit *keyFile_;
    QCheckBox *requireTls_;
    QCheckBox *tlsReuse_;
    QString fingerprint_;
};
