// The registry the binding scripts see (every binding unit of the script
// layer and Print), and the runner of a table of binding scripts: each case
// in a fresh program and a fresh temporary folder, against real files.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "StatementSupport.h"
#include "script/RAI2Bind.h"

namespace scripttest {

// The binding units of the script layer, in their order, and Print.
inline void DeclareScriptLayerUnits(TRAI2Adapter& host)
{
    RegisterSystemBindings(host);
    RegisterWindowsBindings(host);
    RegisterSysUtilsBindings(host);
    RegisterClassesBindings(host);
    RegisterIniFilesBindings(host);
    host.DeclareFunction("", "Print", Print, 1, {varVariant}, varEmpty);
}

inline TRAI2Adapter& BindingHost()
{
    static TRAI2Adapter host;
    if (host.FunList.Count() == 0)
        DeclareScriptLayerUnits(host);
    return host;
}

// The lines of a fixture of tests/fixtures/script, comments and blank lines left out.
inline std::vector<std::string> FixtureLines(const std::string& name)
{
    std::ifstream in(KV_FIXTURES_DIR "/script/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

// Every case of the table, run against Host; objects and blocks the cases
// made are gone when the table ends (a program frees what its script left).
inline void RunBindingTable(const std::string& file, TRAI2Adapter& host = BindingHost())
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
            TCorpusProgram f(nullptr, &host);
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
