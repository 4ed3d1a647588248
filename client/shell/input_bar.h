#pragma once
#include <QObject>

struct ConnectionParameters;
struct InputBarWidgets;

// Keeps the input bar's fields and the connection parameters in step: an
// edit in a field changes the parameter at once, and whoever changes the
// parameters (quick connect, the site table) calls Show.
class InputBarBinding : public QObject {
    Q_OBJECT
public:
    // Shows the parameters in the fields.
    InputBarBinding(InputBarWidgets &widgets, ConnectionParameters &parameters, QObject *parent = nullptr);

    // The fields take the parameters' values.
    void Show();

private:
    InputBarWidgets &w_;
    ConnectionParameters &p_;
};
