// Paces the repaints of a top-level window: under a flood of changes it
// is painted at most once every Interval, the changes between gathered
// into the next paint, which always comes.
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

class QWidget;

class TPaintPacer : public QObject {
public:
    static constexpr int DefaultInterval = 20; // ms

    explicit TPaintPacer(QWidget* Window, int Interval = DefaultInterval);

    // Paints put off so far.
    int Deferred() const { return deferred_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QWidget* window_;
    int interval_;
    QElapsedTimer sincePaint_;
    QBasicTimer timer_;
    bool releasing_ = false;
    int deferred_ = 0;
};
