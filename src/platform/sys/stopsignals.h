#pragma once

#include <QObject>

class QSocketNotifier;

namespace tz::sys {

// The signals with which a desktop session asks a program to end: SIGTERM at a logout or a shutdown,
// SIGHUP when the terminal that started it goes, SIGINT for Ctrl+C. While an object lives, each of
// them reaches the event loop of the thread that created it as received(), instead of ending the
// process on the spot, so that the program can end as it does when the user closes it. The handlers
// that were in place come back when the object goes. One object at a time.
class StopSignals : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False when the signals could not be taken over (they then end the process as before).
    bool isActive() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signal);

private:
    void readPending();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace tz::sys
