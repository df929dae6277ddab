// The binding units System, Windows and SysUtils: what they declare, in
// order, and script tables for each group of routines, run in a temporary
// folder against real files.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "BindingTables.h"
#include "RecordingAdapter.h"
#include "platform/WindowsRoutines.h"
#include "rtl/Text.h"
#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"
#include "support/RecordingMessageBox.h"

namespace {

// Each unit's registration runs against a recorder, and its declarations are joined, prefixed with
// the unit's name, into one sequence that must equal the fixture's lines in content and order. A
// declaration added, dropped or moved needs the same change in the fixture, and in the counts
// below if the number differs.
TEST(ScriptBindings, EveryDeclarationInItsOrder)
{
    std::ifstream in(KV_FIXTURES_DIR "/script/binding-order.txt");
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            expected.push_back(line);
    // 405 is the sum of the three counts checked below, 42 + 148 + 215. A file that cannot be
    // opened yields no lines, so the test stops here instead of reporting every declaration as a
    // difference.
    ASSERT_EQ(expected.size(), 405u) << "missing order fixture";

    std::vector<std::string> seen;
    // The order of this array matters: the units are appended to `seen` in it, and the fixture
    // lists them the same way.
    const std::pair<const char*, void (*)(TRAI2Adapter&)> units[] = {
        {"System", RegisterSystemBindings}, {"Windows", RegisterWindowsBindings}, {"SysUtils", RegisterSysUtilsBindings}};
    std::map<std::string, size_t> counts;
    for (const auto& [unit, registerUnit] : units) {
        // A new recorder for each unit, so that the size of Seen is that unit's count and not a
        // running total.
        scripttest::TRecordingAdapter recorder;
        registerUnit(recorder);
        counts[unit] = recorder.Seen.size();
        for (const std::string& s : recorder.Seen)
            seen.push_back(std::string(unit) + " " + s);
    }
    EXPECT_EQ(counts["System"], 42u);
    EXPECT_EQ(counts["Windows"], 148u);
    EXPECT_EQ(counts["SysUtils"], 215u);
    EXPECT_EQ(seen, expected);
}

// Walks the functions SysUtils registers and pins three things: how many take each number of
// parameters, which parameters are by reference, and that the other parameters and all results are
// declared without a type.
TEST(ScriptBindings, DeclaredCountsAndByReferenceParameters)
{
    TRAI2Adapter host;
    RegisterSysUtilsBindings(host);
    std::map<int, int> byCount;
    std::vector<std::string> byRef;
    for (int i = 0; i < host.FunList.Count(); ++i) {
        const auto* m = static_cast<const TRAI2Method*>(host.FunList[i]);
        ++byCount[m->ParamCount];
        for (int k = 0; k < m->ParamCount; ++k)
            if (m->ParamTypes[size_t(k)] & varByRef)
                byRef.push_back(m->Name + ":" + std::to_string(k));
            else
                EXPECT_EQ(m->ParamTypes[size_t(k)], varEmpty) << m->Name;
        EXPECT_EQ(m->ResultType, varEmpty) << m->Name;
    }
    // Parameter count to number of functions, 156 in all. The map has no negative key, so a
    // function declared with -1 parameters would fail here.
    EXPECT_EQ(byCount, (std::map<int, int>{{0, 11}, {1, 70}, {2, 47}, {3, 21}, {4, 5}, {5, 2}}));
    // Name and zero-based position, in the order of FunList: DecodeDate takes its first argument
    // by value and returns its parts through positions 1 to 3.
    EXPECT_EQ(byRef, (std::vector<std::string>{"AssignStr:0", "AppendStr:0", "AnsiExtractQuotedStr:0", "FileRead:1",
                                               "FindFirst:2", "FindNext:0", "FindClose:0", "FmtStr:0",
                                               "FormatBuf:0", "DecodeDate:1", "DecodeDate:2", "DecodeDate:3",
                                               "DecodeTime:1", "DecodeTime:2", "DecodeTime:3", "DecodeTime:4",
                                               "DateTimeToString:0"}));
}

using scripttest::BindingHost;

void RunTable(const std::string& file) { scripttest::RunBindingTable(file); }

TEST(ScriptBindings, SystemTable) { RunTable("bind-system.txt"); }
TEST(ScriptBindings, StringsAndNumbersTable) { RunTable("bind-strings.txt"); }
TEST(ScriptBindings, FilesTable) { RunTable("bind-files.txt"); }
TEST(ScriptBindings, FormatsAndDatesTable) { RunTable("bind-formats.txt"); }
TEST(ScriptBindings, MemoryAndErrorsTable) { RunTable("bind-memory.txt"); }
TEST(ScriptBindings, RecordsTable) { RunTable("bind-records.txt"); }

// A record type of one of the units' names declared by another registry,
// with a smaller block, is not taken for the units' own: nothing is read or
// written past its block.
TEST(ScriptBindings, ARecordOfTheRightNameButAnotherLayoutIsRefused)
{
    // The foreign types are declared in `other`, so the host keeps its own definitions of the same
    // three names.
    TRAI2Adapter& host = BindingHost();
    TRAI2Adapter other;
    // One integer in a block of 4 bytes, where a Windows point takes 8 and a rectangle 16: code
    // that trusted the name alone would run past the end.
    const TRAI2RecField one[] = {MakeRecordField("A", 0, varInteger)};
    for (const char* name : {"TPoint", "TRect", "TSearchRec"})
        other.DeclareRecord("", name, 4, one, nullptr, nullptr, nullptr);
    const auto foreign = [&](const char* name) {
        Variant v;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a lambda that returns a Variant.
        EXPECT_TRUE(other.NewRecord(name, v));
        return v;
    };
    Variant rect;
    ASSERT_TRUE(host.NewRecord("TRect", rect));

    // Passes when the call raises ERAI2Error with ieRecordRequired. An exception of another type
    // is not caught here and fails the test through the framework.
    const auto refused = [](const char* what, const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << what << " took a foreign record";
        } catch (const ERAI2Error& e) {
            EXPECT_EQ(e.Code, ieRecordRequired) << what;
        }
    };
    // The object is the host's own rectangle and the assigned value is foreign, so the refusal
    // must come from checking the value.
    refused("TopLeft :=", [&] {
        TArgs args;
        args.Obj = rect;
        args.ObjTyp = varRecord;
        host.SetValue(nullptr, "TopLeft", foreign("TPoint"), args);
    });
    // The reverse case: the object whose property is read is the foreign one.
    refused("TopLeft of", [&] {
        TArgs args;
        args.Obj = foreign("TRect");
        args.ObjTyp = varRecord;
        Variant r;
        args.HasResult = true;
        host.GetValue(nullptr, "TopLeft", r, args);
    });
    // Here the foreign record is an argument, at position 2, which FindFirst declares by
    // reference.
    refused("FindFirst", [&] {
        TArgs args;
        args.Count = 3;
        args.Values[0] = Variant("*");
        args.Values[1] = Variant(0);
        args.Values[2] = foreign("TSearchRec");
        Variant r;
        host.GetValue(nullptr, "FindFirst", r, args);
    });
}

TEST(ScriptBindings, MessageBoxGoesThroughTheInstalledService)
{
    scripttest::TCorpusProgram f(nullptr, &BindingHost());
    {
        // Installed for the length of this block. Its end takes the service away, which the last
        // case relies on.
        kvtest::RecordingMessageBox box;
        const auto [output, error] = scripttest::RunCase(
            f, "begin Print(MessageBox(0, 'Delete it?', 'Kelvarn', MB_YESNO or MB_ICONQUESTION)); end;");
        EXPECT_EQ(error, "");
        EXPECT_EQ(output, "6\n");
        ASSERT_EQ(box.Calls.size(), 1u);
        EXPECT_EQ(box.Calls[0].Text, "Delete it?");
        EXPECT_EQ(box.Calls[0].Caption, "Kelvarn");
        // MB_YESNO is 4 and MB_ICONQUESTION is 0x20, so the script's `or` gives 0x24.
        EXPECT_EQ(box.Calls[0].Flags, 0x24u);

        // ShowException shows the exception's class and message the same way.
        const auto shown = scripttest::RunCase(
            f, "var E: Exception; begin E := Exception.Create('gone'); ShowException(E, nil); E.Free; end;");
        EXPECT_EQ(shown.second, "");
        // The same box still holds the first call, so ShowException's is the second, at index 1.
        ASSERT_EQ(box.Calls.size(), 2u);
        EXPECT_NE(box.Calls[1].Text.find("Exception Exception"), std::string::npos) << box.Calls[1].Text;
        EXPECT_NE(box.Calls[1].Text.find("gone"), std::string::npos) << box.Calls[1].Text;
        EXPECT_EQ(box.Calls[1].Flags, 0x10u);
    }

    // Without a service nothing shows and the box fails as for a bad window.
    platform::SetLastError(0);
    const auto none = scripttest::RunCase(f, "begin Print(MessageBox(0, 'x', 'y', MB_OK)); end;");
    EXPECT_EQ(none.first, "0\n");
    // The last error was set to 0 before the script ran, so this value comes from the failed call
    // and is not left over.
    EXPECT_EQ(platform::GetLastError(), 1400u);
}

// The test opens a file behind the bindings' back, lets a script try every handle from -1 to a
// little above its descriptor, and then checks that the descriptor is still open and its contents
// unchanged.
TEST(ScriptBindings, FileHandlesNeverReachDescriptorsOpenedElsewhere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = rtl::FromQString(dir.path()) + "/client.log";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "keep", 4), 4);
    // S starts as four dots, which gives FileRead four characters of room and shows in the output
    // whether anything was read into it.
    scripttest::TCorpusProgram f(nullptr, &BindingHost());
    // Every small number a script might guess, as a handle.
    const std::string source = "var I, N: Integer; S: string; begin S := '....'; N := 0;\n"
                               "for I := -1 to " + std::to_string(fd + 8) + " do begin\n"
                               "  N := N + FileWrite(I, 'junk', 4) + FileRead(I, S, 4) + FileSeek(I, 0, 0);\n"
                               "  FileClose(I); end;\nPrint(N); Print(S); end;";
    const auto [output, error] = scripttest::RunCase(f, source);
    EXPECT_EQ(error, "");
    // From -1 to fd + 8 inclusive is fd + 10 rounds. Each adds three results of -1: with fd = 5
    // that is 15 rounds and a printed sum of -45.
    const int tries = fd + 10;
    EXPECT_EQ(output, std::to_string(-3 * tries) + "\n....\n");
    EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "the client's descriptor was closed";
    char back[8] = {};
    // pread takes its own offset, so the position the write left at the end does not matter. The
    // buffer has room for 8 bytes, so 'junk' appended after 'keep' would show as a count above 4.
    EXPECT_EQ(::pread(fd, back, sizeof back, 0), 4);
    EXPECT_STREQ(back, "keep");
    ::close(fd);
}

} // namespace
