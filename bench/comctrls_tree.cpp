// Filling a tree view from a script: 10,000 nodes (a hundred parents of a
// hundred children each) added inside BeginUpdate/EndUpdate, against
// 10,000 TStringList.Add calls from a script in the same run, offscreen.
// Best of five runs in the thread's CPU time (goal: the fill costs at most
// three times the string-list adds). A fill of 40,000 nodes shows the cost
// of one more node does not grow with the tree.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CpuTime.h"
#include "extension/RAI2All.h"
#include "script/RAI2Program.h"

namespace {

using benchtime::Best;

const char* const Source =
    "unit Bench;\n"
    "procedure FillTree(Parents: Integer);\nvar T: TTreeView; P: TTreeNode; I, J: Integer;\nbegin\n"
    "  T := TTreeView.Create(nil);\n  T.Items.BeginUpdate;\n"
    "  for I := 1 to Parents do begin\n    P := T.Items.Add(nil, 'parent');\n"
    "    for J := 1 to 99 do\n      T.Items.AddChild(P, 'child');\n  end;\n"
    "  T.Items.EndUpdate;\n  T.Free;\nend;\n"
    "procedure FillList(Count: Integer);\nvar L: TStringList; I: Integer;\nbegin\n"
    "  L := TStringList.Create;\n  for I := 1 to Count do\n    L.Add('child');\n  L.Free;\nend;\n"
    "end.\n";

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    RegisterAllBindings();
    TRAI2Program program;
    program.SetSource(Source);
    program.CompileUnit();
    const auto run = [&](const char* routine, int n) {
        const Variant args[] = {Variant(int32_t(n))};
        program.InvokeFunction(routine, nullptr, args);
    };
    const double list = Best([&] { run("FillList", 10000); });
    const double tree = Best([&] { run("FillTree", 100); });
    const double big = Best([&] { run("FillTree", 400); });
    std::printf("a script filling a tree view inside BeginUpdate/EndUpdate (goal: at most 3x the list)\n");
    std::printf("  10,000 TStringList.Add  %8.2f ms\n", list * 1e3);
    std::printf("  10,000 tree nodes       %8.2f ms  (%.2fx)\n", tree * 1e3, tree / list);
    std::printf("  40,000 tree nodes       %8.2f ms  (%.2f us a node, %.2f us at 10,000)\n", big * 1e3,
                big / 40000 * 1e6, tree / 10000 * 1e6);
    return 0;
}
