/*
 * Binds the six input bar fields to one ConnectionParameters record in both directions. The
 * constructor first fills the fields from the record through Show, then connects each field's
 * change signal to a lambda that writes the matching member, so every later edit reaches the
 * record at once. Show works from a snapshot because each setter it calls can fire those connected
 * signals.
 */
#include "client/shell/input_bar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "client/core/connection_parameters.h"
#include "client/widgets/main_widgets.h"

InputBarBinding::InputBarBinding(InputBarWidgets &widgets, ConnectionParameters &parameters, QObject *parent)
    : QObject(parent), w_(widgets), p_(parameters)
{
    setObjectName(QStringLiteral("InputBarBinding"));
    // Show runs before any connect, so filling the fields at construction writes nothing back into
    // the parameters.
    Show();
    connect(w_.DirectInputConnectHostComboBox, &QComboBox::editTextChanged, this,
            [this](const QString &text) { p_.Host = text.toStdString(); });
    connect(w_.DirectInputConnectPortSpinEdit, &QSpinBox::valueChanged, this, [this](int v) { p_.Port = v; });
    connect(w_.UserEdit, &QLineEdit::textChanged, this, [this](const QString &text) { p_.User = text.toStdString(); });
    connect(w_.PasswordEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { p_.Password = text.toStdString(); });
    connect(w_.DirectInputProxyConnectHostEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { p_.GatewayHost = text.toStdString(); });
    connect(w_.DirectInputProxyConnectPortSpinEdit, &QSpinBox::valueChanged, this,
            [this](int v) { p_.GatewayPort = v; });
}

void InputBarBinding::Show()
{
    // Copies first: each field's own signal writes back into the parameters.
    const ConnectionParameters shown = p_;
    w_.DirectInputConnectHostComboBox->setEditText(QString::fromStdString(shown.Host));
    // setValue can fire valueChanged, which stores the spin box's value in p_.Port; a value
    // outside the box's range comes back clamped.
    w_.DirectInputConnectPortSpinEdit->setValue(shown.Port);
    w_.UserEdit->setText(QString::fromStdString(shown.User));
    w_.PasswordEdit->setText(QString::fromStdString(shown.Password));
    w_.DirectInputProxyConnectHostEdit->setText(QString::fromStdString(shown.GatewayHost));
    w_.DirectInputProxyConnectPortSpinEdit->setValue(shown.GatewayPort);
}
