// SIGTERM, SIGINT and SIGHUP end the program as closing its window does, waiting for no one.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace varnox {

// A logout, a shutdown or Ctrl+C in the terminal must not cut an upload in half and leave
// a half-written configuration in the EEPROM. The handler only writes a byte into a pipe;
// the event loop reads it when the window is back to handling events, which is never in
// the middle of a stream, and emits requested(). The first ExitSignals of the program takes
// the signals; another one made while it lives stays idle and never emits.
class ExitSignals final : public QObject {
    Q_OBJECT

public:
    // Takes the signals from now on, before any event loop runs: one that comes while the
    // program starts waits in the pipe for the first ExitSignals, which hands it on as
    // soon as its event loop runs (and Pending() tells of it before then).
    static void CatchEarly();

    explicit ExitSignals(QObject* parent = nullptr);
    ~ExitSignals() override;
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

    // Whether a signal came before the event loop could hand it on.
    bool Pending() const;

signals:
    void requested();

private:
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace varnox
