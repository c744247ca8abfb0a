#pragma once
// SIGTERM (a shutdown, systemctl, kill), SIGHUP (the terminal closed) and SIGINT
// (Ctrl+C), delivered to the event loop. A signal handler may do almost nothing
// safely: it only writes the signal's number to a pipe, which the event loop reads.

#include <QObject>

class QSocketNotifier;

namespace platform {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Takes the three signals for this process; one instance at a time.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;  // gives them back their default action

signals:
    void received(int signal);

private:
    void readPipe();
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform
