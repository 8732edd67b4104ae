#pragma once

#include <QApplication>

// The application object. Qt lets no exception travel through its event loop, so every
// event delivery is wrapped here: what escapes an event handler or slot goes to the
// uncaught-error hook and the program carries on. A window also paints only once its
// layouts have settled.
class KeloApplication : public QApplication {
    Q_OBJECT
public:
    KeloApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void settle_layouts();

    // Layout requests and deferred updates delivered so far.
    quint64 settling_events_ = 0;
};
