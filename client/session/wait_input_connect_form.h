#pragma once
#include <QDialog>
#include <vector>

#include "client/remote/session_connector.h"

class ClientContext;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
struct SwitchActions;

// The captions of the security modes by index (SecurityFromIndex), as the
// quick-connect and options dialogs offer them.
const std::vector<const char *> &SecurityModeCaptions();
// The captions of the remote character sets by index (RemoteCharsetFromIndex).
const std::vector<const char *> &RemoteCharsetCaptions();

// The quick-connect dialog "请输入新的连接": where to connect, how, and the
// switches that go with the session. Its own boxes keep their values in the
// section "WaitInputConnectForm" (one key per control); passive mode, the
// remote character set and the security mode are the connection
// parameters', which "开始连接" updates.
class TWaitInputConnectForm : public QDialog {
    Q_OBJECT
public:
    TWaitInputConnectForm(ClientContext &context, SwitchActions &switches, QWidget *parent = nullptr);

    // "开始连接": the boxes into the request, the connection parameters and
    // the switches; the dialog closes accepted. An empty host is refused.
    void StartButtonClick();
    // What to connect to, once accepted.
    const ConnectRequest &Request() const { return request_; }

protected:
    void done(int result) override;

private:
    void BuildBasicPage(QWidget *page);
    void BuildAdvancedPage(QWidget *page);
    void BuildFirewallPage(QWidget *page);
    void BuildProxyPage(QWidget *page);
    void Restore();
    void Save();
    void FollowBoxes();
    void LandNameCheckBoxClick(bool on);

    ClientContext &ctx_;
    SwitchActions &switches_;
    ConnectRequest request_;

    QLineEdit *IPEdit = nullptr;
    QLineEdit *PortEdit = nullptr;
    QSpinBox *TimeOutSpinEdit = nullptr;
    QLineEdit *UserEdit = nullptr;
    QLineEdit *PasswordEdit = nullptr;
    QLineEdit *InitFTPDirEdit = nullptr;
    QLineEdit *InitLocalDirEdit = nullptr;
    QCheckBox *LandNameCheckBox = nullptr;
    QCheckBox *AllowAutoConnectCheckBox = nullptr;
    QSpinBox *MaxRepConnectSpinEdit = nullptr;
    QCheckBox *AntiIdleCheckBox = nullptr;
    QCheckBox *FileOperationMessageCheckBox = nullptr;
    QCheckBox *UseCacheCheckBox = nullptr;
    QCheckBox *UseAsyncFTPCheckBox = nullptr;
    QCheckBox *PassiveCheckBox = nullptr;
    QComboBox *RemoteCharsetComboBox = nullptr;
    QComboBox *SecurityComboBox = nullptr;
    QCheckBox *UseDefaltFirewallCheckBox = nullptr;
    QButtonGroup *FirewallTypeRadioGroup = nullptr;
    QWidget *FirewallTypeBox = nullptr;
    QLineEdit *FirewallUserEdit = nullptr;
    QLineEdit *FirewallPasswordEdit = nullptr;
    QCheckBox *UseDefaultProxyCheckBox = nullptr;
    QCheckBox *UseProxyCheckBox = nullptr;
    QLineEdit *ProxyIPEdit = nullptr;
    QLineEdit *ProxyPortEdit = nullptr;
};
