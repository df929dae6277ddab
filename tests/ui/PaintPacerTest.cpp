// A window whose content changes thousands of times a second is painted a
// few times, and its last change is always painted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include "support/TestEnvironment.h"
#include "ui/PaintPacer.h"

namespace {

class CountingWidget : public QWidget {
public:
    int Paints = 0;
    int Shown = -1;  // the value painted last
    int Value = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++Paints;
        Shown = Value;
    }
};

TEST(PaintPacer, AFloodOfChangesPaintsAFewTimesAndTheLastOneAlways)
{
    QWidget window;
    auto* view = new CountingWidget;
    view->setParent(&window);
    view->resize(100, 40);
    window.resize(120, 60);
    auto* pacer = new TPaintPacer(&window, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kvtest::kWaitCap));
    QTest::qWait(60);
    view->Paints = 0;

    // About 200 ms of changes, each followed by a pass of the event loop,
    // as a flood of lines does.
    QElapsedTimer clock;
    clock.start();
    int passes = 0;
    // A loaded machine runs fewer passes in that time: it goes on until
    // there are enough to tell.
    while (clock.elapsed() < 200 || passes <= 50) {
        ++view->Value;
        view->update();
        QApplication::processEvents();
        ++passes;
    }
    const qint64 took = clock.elapsed();
    ASSERT_GT(passes, 50) << "too few passes to tell";
    // One paint per 50 ms at most, and one at each end.
    EXPECT_LE(view->Paints, int(took / 50) + 2) << passes << " passes";
    EXPECT_GT(pacer->Deferred(), 0);

    EXPECT_TRUE(kvtest::WaitFor([&] { return view->Shown == view->Value; }, 60000))
        << "the last change was not painted";
}

} // namespace
