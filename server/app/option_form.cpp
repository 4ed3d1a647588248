#include "server/app/option_form.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "server/app/server_settings.h"

TOptionForm::TOptionForm(const Values &values, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OptionForm"));
    setWindowTitle(QStringLiteral("系统参数"));

    maxClient_ = new QSpinBox(this);
    maxClient_->setObjectName(QStringLiteral("MaxClientSpinEdit"));
    maxClient_->setRange(1, kMaxClientLimit);
    maxClient_->setValue(values.MaxClients);
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("PortSpinEdit"));
    port_->setRange(1, kMaxPort);
    port_->setValue(values.Port);
    confirm_ = new QCheckBox(QStringLiteral("用户登陆时显示确认对话"), this);
    confirm_->setObjectName(QStringLiteral("LoginHintCheckBox"));
    confirm_->setChecked(values.ConfirmLogins);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("最大访问人数："), maxClient_);
    form->addRow(QStringLiteral("FTP 服务器端口："), port_);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(confirm_);
    layout->addWidget(buttons);
}

TOptionForm::Values TOptionForm::Result() const
{
    return {maxClient_->value(), port_->value(), confirm_->isChecked()};
}
