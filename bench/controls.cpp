// Widget events into scripts: 10,000 synthesized clicks (press and release)
// on a control whose OnClick runs an empty script procedure, offscreen,
// against the same clicks on a control without a handler. Best of five
// runs in the thread's CPU time; the figure is the average per click with
// the handler (goal: at most 30 us).
#include <QApplication>
#include <QMouseEvent>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "CpuTime.h"
#include "extension/RAI2All.h"
#include "rtl/System.h"
#include "script/RAI2Bind.h"
#include "script/RAI2Program.h"
#include "vcl/Controls.h"

namespace {

using benchtime::Best;

// A window control that publishes OnClick, as the standard controls do.
class TBenchControl : public vcl::TWinControl {
    RTL_CLASS_PUBLISHED(TBenchControl, vcl::TWinControl)
public:
    static rtl::TPropertyTable PublishedProperties()
    {
        static const rtl::TPropertyTable table = vcl::PickControlProperties({"OnClick"});
        return table;
    }
    using vcl::TWinControl::TWinControl;
};

rtl::TObjectId Made = 0;

void Clicks(QWidget* w, int n)
{
    const QPointF at(5, 5), global = QPointF(w->mapToGlobal(QPoint(5, 5)));
    for (int i = 0; i < n; ++i) {
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    RegisterAllBindings();
    SharedAdapter().DeclareClass("", TBenchControl::StaticClass(), "TBenchControl");
    SharedAdapter().DeclareGetter(
        TBenchControl::StaticClass(), "Create",
        [](Variant& r, TArgs& a) {
            bind::NewObjectResult(std::make_unique<TBenchControl>(nullptr), a, r);
            Made = rtl::TObjectId(r.Payload());
        },
        1, {varEmpty}, varEmpty);

    TRAI2Program program;
    program.SetSource("unit Bench;\nvar C: TBenchControl;\nprocedure Clicked(Sender: TObject);\nbegin\nend;\n"
                      "procedure Setup;\nbegin\n  C := TBenchControl.Create(nil);\n  C.SetBounds(0, 0, 40, 20);\n"
                      "  C.OnClick := Clicked;\nend;\nend.\n");
    program.CompileUnit();
    program.InvokeFunction("Setup", nullptr, {});
    auto* scripted = dynamic_cast<vcl::TControl*>(rtl::FindObject(Made));
    TBenchControl plain;
    plain.SetBounds(0, 0, 40, 20);
    if (!scripted) {
        std::printf("the scripted control was not made\n");
        return 1;
    }
    constexpr int N = 10000;
    const double none = Best([&] { Clicks(plain.Widget(), N); });
    const double handled = Best([&] { Clicks(scripted->Widget(), N); });
    std::printf("10,000 synthesized clicks through an OnClick bridge running an empty procedure (goal: 30 us each)\n");
    std::printf("  no handler      %7.2f us a click\n", none / N * 1e6);
    std::printf("  OnClick script  %7.2f us a click\n", handled / N * 1e6);
    return 0;
}
