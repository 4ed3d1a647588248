#pragma once
#include <QDialog>

class QCheckBox;
class QSpinBox;

// The options dialog: client limit, port and login confirmation.
class TOptionForm : public QDialog {
    Q_OBJECT
public:
    struct Values {
        int MaxClients = 20;
        int Port = 21;
        bool ConfirmLogins = true;
    };

    explicit TOptionForm(const Values &values, QWidget *parent = nullptr);
    Values Result() const;

    QSpinBox *MaxClientEdit() const { return maxClient_; }
    QSpinBox *PortEdit() const { return port_; }
    QCheckBox *ConfirmLoginBox() const { return confirm_; }

private:
    QSpinBox *maxClient_;
    QSpinBox *port_;
    QCheckBox *confirm_;
};
