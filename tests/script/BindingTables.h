// The registry the binding scripts see (every binding unit of the script
// layer and Print), and the runner of a table of binding scripts: each case
// in a fresh program and a fresh temporary folder, against real files.
#pragma once

#include <string>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "StatementSupport.h"
#include "script/RAI2Bind.h"

namespace scripttest {

inline TRAI2Adapter& BindingHost()
{
    static TRAI2Adapter host;
    if (host.FunList.Count() == 0) {
        RegisterSystemBindings(host);
        RegisterWindowsBindings(host);
        RegisterSysUtilsBindings(host);
        RegisterClassesBindings(host);
        RegisterIniFilesBindings(host);
        host.DeclareFunction("", "Print", Print, 1, {varVariant}, varEmpty);
    }
    return host;
}

// Every case of the table; objects and blocks the cases made are gone
// when the table ends (a program frees what its script left).
inline void RunBindingTable(const std::string& file)
{
    const auto cases = ReadCorpus(KV_FIXTURES_DIR "/script/" + file);
    ASSERT_GT(cases.size(), 5u) << "missing table " << file;
    const size_t liveBefore = rtl::LiveObjectCount();
    const size_t blocksBefore = bind::BlockCount();
    const QString home = QDir::currentPath();
    for (const ScriptCase& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        {
            TCorpusProgram f(nullptr, &BindingHost());
            SetStatementBudget(f, 100000);
            const auto [output, error] = RunCase(f, c.Source);
            EXPECT_EQ(output, c.Output) << "case '" << c.Name << "' (" << file << " line " << c.Line << ")";
            EXPECT_EQ(error, c.Error) << "case '" << c.Name << "' (" << file << " line " << c.Line << ")";
        }
        QDir::setCurrent(home);
    }
    EXPECT_EQ(rtl::LiveObjectCount(), liveBefore);
    EXPECT_EQ(bind::BlockCount(), blocksBefore) << "a table leaves blocks it did not free";
}

} // namespace scripttest
