// What the control units' binding tests share: host functions that paint a
// control and take its picture, and the runner of programs (with routines
// ahead of their main block) against a registry.
#pragma once

#include <string>
#include <utility>

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include "script/BindingTables.h"
#include "script/RAI2Bind.h"
#include "script/RAI2Program.h"
#include "vcl/Controls.h"

namespace controlstest {

// Paint(Control): the control's window is painted now, as the screen would.
inline void Paint(Variant&, TArgs& args)
{
    if (QWidget* w = bind::ObjectRef<vcl::TControl>(args, 0).Widget())
        (void)w->grab();
}

// Snap(Control, Name): the window shown, and its picture in the temporary folder.
inline void Snap(Variant&, TArgs& args)
{
    vcl::TControl& c = bind::ObjectRef<vcl::TControl>(args, 0);
    c.Widget()->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.Widget()->grab().save(QDir::temp().filePath(QString::fromStdString(bind::ArgText(args, 1)))));
}

inline void DeclareLookFunctions(TRAI2Adapter& host)
{
    host.DeclareFunction("", "Paint", Paint, 1, {varEmpty}, varEmpty);
    host.DeclareFunction("", "Snap", Snap, 2, {varEmpty, varEmpty}, varEmpty);
}

// How a program is run: its statement budget, a head put before its source,
// and whether its error ends in a newline.
struct RunOptions {
    int Budget = 100000;
    std::string Head;
    bool ErrorLine = true;
};

// Runs a program; its output and error. The program is freed first, so Qt
// objects of the controls it freed are gone when it returns.
inline std::pair<std::string, std::string> RunProgram(TRAI2Adapter& host, const std::string& source,
                                                      const RunOptions& options = {})
{
    std::string error;
    scripttest::Printed().clear();
    {
        TRAI2Program p(nullptr, &host);
        scripttest::SetStatementBudget(p, options.Budget);
        p.SetSource(options.Head + source);
        try {
            p.Execute();
        } catch (const rtl::Exception& e) {
            error = e.ClassName() + ": " + e.Message + (options.ErrorLine ? "\n" : "");
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return {scripttest::Printed(), error};
}

// Every program of a table of tests/fixtures/script (at least AtLeast of
// them); nothing they made is left, no object and no memory block.
inline void RunProgramTable(TRAI2Adapter& host, const std::string& file, const RunOptions& options = {},
                            size_t atLeast = 3)
{
    const auto cases = scripttest::ReadCorpus(KV_FIXTURES_DIR "/script/" + file);
    ASSERT_GE(cases.size(), atLeast) << "missing table " << file;
    const size_t live = rtl::LiveObjectCount();
    const size_t blocks = bind::BlockCount();
    for (const scripttest::ScriptCase& c : cases) {
        const auto [output, error] = RunProgram(host, c.Source, options);
        EXPECT_EQ(output, c.Output) << "case '" << c.Name << "' (" << file << " line " << c.Line << ")";
        EXPECT_EQ(error, c.Error) << "case '" << c.Name << "' (" << file << " line " << c.Line << ")";
    }
    EXPECT_EQ(rtl::LiveObjectCount(), live);
    EXPECT_EQ(bind::BlockCount(), blocks);
}

} // namespace controlstest
