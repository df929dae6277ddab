// The setup program copying the client into a folder: the wall time of the
// copy, the progress steps, the repaints of the wizard meanwhile and the
// longest stretch between two steps (the window is not answered then).
// Bounds: at most 500 ms, at least 250 steps, no stretch over 50 ms, and at
// least one repaint of the progress bar during the copy.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "setup/FrmMainSource.h"
#include "setup/Payload.h"

namespace {

class PaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    ::setenv("KELVARN_REGISTRY", (home.path() + "/registry.ini").toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);

    TSetupPlaces places;
    TFrmMain form(places);
    form.show();
    form.Notebook1->setCurrentIndex(3);
    QApplication::processEvents();
    form.ComputeInstallSize();
    form.ProgressBar->show();
    PaintCounter paints;
    form.ProgressBar->installEventFilter(&paints);

    const int64_t size = ResourceSize(101);
    const int runs = 5;
    double worstMs = 0, worstGapMs = 0;
    int steps = 0, fewestPaints = 1 << 30;
    for (int run = 0; run < runs; ++run) {
        form.Total = 0;
        form.ProgressBar->setValue(0);
        paints.Paints = 0;
        int runSteps = 0;
        QElapsedTimer clock, gap;
        double longest = 0;
        auto connection = QObject::connect(form.ProgressBar, &QProgressBar::valueChanged, [&] {
            ++runSteps;
            longest = std::max(longest, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        clock.start();
        gap.start();
        form.ExtractResource(101, (home.path() + "/kelvarn").toStdString(), 0755);
        const double ms = clock.nsecsElapsed() / 1e6;
        QObject::disconnect(connection);
        worstMs = std::max(worstMs, ms);
        worstGapMs = std::max(worstGapMs, longest);
        steps = runSteps;
        fewestPaints = std::min(fewestPaints, paints.Paints);
        std::printf("run %d: %lld bytes in %.1f ms, %d steps, %d repaints, longest step %.2f ms\n", run + 1,
                    static_cast<long long>(size), ms, runSteps, paints.Paints, longest);
    }
    const bool ok = worstMs <= 500 && steps >= 250 && worstGapMs <= 50 && fewestPaints > 0;
    std::printf("client copy: worst %.1f ms (bound 500), %d steps (at least 250), longest step %.2f ms (bound 50), "
                "fewest repaints %d: %s\n",
                worstMs, steps, worstGapMs, fewestPaints, ok ? "within bounds" : "OUT OF BOUNDS");
    return ok ? 0 : 1;
}
