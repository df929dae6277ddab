// Drawing from a script: 10,000 Canvas.LineTo calls on a 256 x 256 bitmap
// against 10,000 calls of a one-argument host function (IntToStr) in the
// same loop shape. Best of five runs in the thread's CPU time each; the
// ratio is the drawing loop over the plain one (goal: at most 1.5).
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CpuTime.h"
#include "extension/RAI2All.h"
#include "script/RAI2Program.h"

namespace {

using benchtime::Best;

std::string Unit(const char* body)
{
    return std::string("unit Bench;\nuses Graphics;\nprocedure Run;\nvar i: Integer; S: string; B: TBitmap; C: TCanvas;\n"
                       "begin\n  B := TBitmap.Create;\n  B.Width := 256;\n  B.Height := 256;\n  C := B.Canvas;\n"
                       "  C.MoveTo(0, 0);\n  for i := 1 to 10000 do ") +
           body + "\n  B.Free;\nend;\nend.\n";
}

double Time(const char* body)
{
    TRAI2Program program;
    program.SetSource(Unit(body));
    program.CompileUnit();
    return Best([&] { program.InvokeFunction("Run", nullptr, {}); });
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    RegisterAllBindings();
    std::printf("10,000 Canvas.LineTo calls on a 256x256 bitmap against 10,000 IntToStr calls (goal: 1.5x)\n");
    const double plain = Time("S := IntToStr(i);");
    const double lines = Time("C.LineTo(i mod 256, (i * 7) mod 256);");
    const double plainArgs = Time("S := IntToStr((i * 7) mod 256);");
    const double moves = Time("C.MoveTo(i mod 256, (i * 7) mod 256);");
    std::printf("  IntToStr(i)            %7.2f ms\n", plain * 1e3);
    std::printf("  C.MoveTo(x, y)         %7.2f ms   (the call without drawing)\n", moves * 1e3);
    std::printf("  IntToStr(expression)   %7.2f ms\n", plainArgs * 1e3);
    std::printf("  C.LineTo(x, y)         %7.2f ms   %5.2fx of IntToStr(i)\n", lines * 1e3, lines / plain);
    return 0;
}
