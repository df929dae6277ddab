// The plug-in host over real shared objects built from tests/extension/plugins:
// loading and the files it refuses, the answers of Load, the hooks and
// Converse, unloading (also from inside a plug-in's own call), the menus
// and the message hook.
#include "extension/kelvPluginEngine.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWindow>
#include <QWidget>

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "PluginTestSupport.h"
#include "core/ServerList.h"
#include "core/userprofile.h"
#include "rtl/System.h"
#include "support/RecordingOutput.h"
#include "support/TestEnvironment.h"
#include "ui/KeyCodes.h"

namespace {

using plugtest::IsMapped;
using plugtest::PluginFolder;
using plugtest::SampleSettings;

// Must equal the GUID the sample plug-in answers with in Load, as HasPluginGUID is asked for it
// while the sample is loaded and again after it has gone.
constexpr KvGuid SampleGuid = {0x6b656c76, 0x6172, 0x6e20, {0x73, 0x61, 0x6d, 0x70, 0x6c, 0x65, 0x00, 0x01}};

// The form that owns the engine: a window with an id.
class HostForm : public QWidget, public rtl::TObject {
    // Being an rtl::TObject as well lets rtl::RegisterObject give the widget a number. Plug-ins
    // get that number as their host window, and window messages carry it too.
    RTL_CLASS(HostForm, rtl::TObject)
};

// Each test copies built plug-ins into its own folder, loads them through the engine and then
// looks from three sides: the record's fields, the lines the sample logged and whether the library
// is still mapped into the process.
class PluginEngine : public ::testing::Test {
protected:
    // Lists and loads File; the record's index.
    int Load(const std::string& file)
    {
        // AddPlugin lists the file and LoadPluginFile then tries to load it. A refused file keeps
        // its record, so this helper does not check the outcome and serves the failure tests too.
        EXPECT_TRUE(engine.AddPlugin(file));
        engine.LoadPluginFile(file);
        return engine.Plugins().IndexOfPath(file);
    }
    // An index holds until a record before it is removed; later records then move down by one.
    TPluginRec* Rec(int index) { return engine.Plugins().Items(index); }

    // Members are destroyed in reverse order, so the engine goes first, while the host window and
    // the folder with the libraries still exist.
    PluginFolder folder;
    HostForm host;
    TKelvPluginEngine engine{&host};
};

TEST_F(PluginEngine, SampleLoadsWithZeroedAnswersAndReportsItself)
{
    // Carries the settings the sample reads and gives access to the log it writes. A test that
    // needs other behaviour changes a setting before it loads the sample.
    SampleSettings sample;
    std::vector<std::string> events;
    engine.OnPluginLoad = [&](QObject*, int i) { events.push_back("load " + std::to_string(i)); };
    engine.OnPluginUnload = [&](QObject*, int i) { events.push_back("unload " + std::to_string(i)); };
    const std::string file = folder.Copy("sample");
    const int index = Load(file);
    TPluginRec* rec = Rec(index);
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(rec->Loaded) << rec->LastError;
    EXPECT_EQ(rec->Info.Name, "Kelvarn Sample");
    EXPECT_EQ(rec->Info.Caption, "Sample Plugin");
    EXPECT_EQ(rec->Info.Hint, "Logs every call it gets");
    EXPECT_TRUE(rec->Info.HasMenuItem);
    EXPECT_TRUE(rec->Info.CanConfigure);
    // Registering the same object again gives the same number, so the test can ask for it after
    // the load. Zero would mean no window.
    EXPECT_EQ(rec->Info.HostWindow, rtl::RegisterObject(&host));
    EXPECT_NE(rec->Info.HostWindow, 0);
    EXPECT_NE(rec->Hooks.NumericHook, nullptr);
    EXPECT_TRUE(engine.HasPluginGUID(SampleGuid));
    // The question is answered by file name alone: the folder and the letter case do not count,
    // but the whole name does, so the ".1" suffix below makes it another file.
    EXPECT_TRUE(engine.HasPluginFile("/elsewhere/SAMPLE.SO"));
    EXPECT_FALSE(engine.HasPluginFile("sample.so.1"));
    // The host functions are not offered yet: all 25 slots are null.
    EXPECT_EQ(sample.LogWith("Load"), std::vector<std::string>{"sample.so Load host=" +
                                                                std::to_string(rec->Info.HostWindow) +
                                                                " functions=0 answers=zeroed"});
    // True means the call came back without an exception; a Configure that throws gives false.
    EXPECT_TRUE(rec->RunConfigure());

    // Unloading with Remove: Unload runs, the file is closed, and it is gone
    // from both questions.
    EXPECT_TRUE(engine.UnloadAndNotify(index, true));
    EXPECT_EQ(engine.Plugins().Count(), 0);
    EXPECT_FALSE(IsMapped(file));
    EXPECT_FALSE(engine.HasPluginGUID(SampleGuid));
    EXPECT_FALSE(engine.HasPluginFile(file));
    EXPECT_EQ(sample.Log().back(), "sample.so Unload");
    EXPECT_EQ(events, (std::vector<std::string>{"load 0", "unload 0"}));
}

TEST_F(PluginEngine, FilesThatFailToLoadStayListedUnloadedAndClosed)
{
    SampleSettings sample;
    plugtest::ReportedErrors reported;
    struct Case {
        std::string File;
        TPluginLoadFailure Failure;
        std::string Reported; // part of the "* " line's text; empty for none
    };
    // An exception out of the plug-in's own code is reported to the user. A file that cannot be
    // opened, or lacks an export, just leaves its reason in the record.
    const std::vector<Case> cases = {
        {folder.Copy("noconfigure"), TPluginLoadFailure::Exports, ""},
        {folder.Copy("throwload"), TPluginLoadFailure::Raised, "Plugin throwload.so: Load failed: Load refused"},
        // Its HostTable comes first and fails the load as Load would.
        {folder.Copy("throwtable"), TPluginLoadFailure::Raised,
         "Plugin throwtable.so: HostTable failed: HostTable refused"},
        // Its exports are those of the library it links, not its own.
        {folder.Copy("borrowed"), TPluginLoadFailure::Exports, ""},
        {folder.Write("notalibrary.so", "text, not a library\n"), TPluginLoadFailure::Open, ""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a message left by the case before cannot be taken for this
        // one's.
        reported.Messages.clear();
        const int index = Load(c.File);
        TPluginRec* rec = Rec(index);
        ASSERT_NE(rec, nullptr) << c.File;
        EXPECT_FALSE(rec->Loaded) << c.File;
        EXPECT_EQ(rec->LastFailure, c.Failure) << c.File << ": " << rec->LastError;
        // With no module and no hook pointers left, nothing in the record can lead into the closed
        // library.
        EXPECT_EQ(rec->Module, nullptr) << c.File;
        EXPECT_EQ(rec->Hooks.NumericHook, nullptr) << c.File;
        EXPECT_FALSE(rec->HasLoaded());
        // A failed Load is closed at once, without Unload.
        EXPECT_FALSE(IsMapped(c.File)) << c.File;
        if (c.Reported.empty()) {
            EXPECT_TRUE(reported.Messages.empty()) << c.File;
        } else {
            EXPECT_EQ(reported.Messages, std::vector<std::string>{c.Reported});
        }
    }
    EXPECT_EQ(engine.Plugins().Count(), int(cases.size()));
    // Unload belongs to a Load that succeeded, so none of the five files may have been sent it.
    EXPECT_TRUE(sample.LogWith("Unload").empty());
    // A failed record's all-zero GUID matches nothing.
    EXPECT_FALSE(engine.HasPluginGUID(KvGuid{}));
    // Loading through LoadAndNotify takes a failed record out of the list.
    int errors = 0;
    engine.OnPluginLoadError = [&](QObject*, int) { ++errors; };
    // Record 0 is the file without Configure. It fails again, raises the error event once and is
    // taken out, so five records become four. LoadPluginFile above left its failures listed.
    EXPECT_FALSE(engine.LoadAndNotify(0));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(engine.Plugins().Count(), int(cases.size()) - 1);
}

TEST_F(PluginEngine, UnsafeFilesAreRefusedWithOneLine)
{
    SampleSettings sample;
    kvtest::RecordingOutput output;
    PluginFolder outside;
    // The refused files are working copies of the sample, so the permission or the link is the one
    // thing that can stop them. Mode 0775 has the group's write bit and 0757 below has that of
    // others; both give the same reason.
    const std::string sample1 = folder.Copy("sample", "groupwritable.so");
    ::chmod(sample1.c_str(), 0775);
    const std::string sample2 = folder.Copy("sample", "otherwritable.so");
    ::chmod(sample2.c_str(), 0757);
    // The target is an ordinary plug-in in a folder of its own. What is refused is that the link
    // leaves the folder it was found in.
    const std::string away = outside.Copy("sample");
    const std::string linkOut = folder.Path() + "linkout.so";
    ASSERT_EQ(::symlink(away.c_str(), linkOut.c_str()), 0);
    // A directory can carry a plug-in's name too, so the name alone does not settle what gets
    // opened.
    const std::string folderSo = folder.Path() + "folder.so";
    ::mkdir(folderSo.c_str(), 0755);
    struct Case {
        std::string File;
        std::string Why;
    };
    std::vector<Case> cases = {
        {sample1, "it is writable by group or others"},
        {sample2, "it is writable by group or others"},
        {linkOut, "it is a link that leads out of its folder"},
        {folderSo, "it is not a regular file"},
    };
    // The owner is changed to an id other than root's, which a process without root's rights may
    // not do.
    if (::geteuid() == 0) {
        const std::string foreign = folder.Copy("sample", "foreign.so");
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        cases.push_back({foreign, "it is not owned by you"});
    } else {
        // Only root can give a file away; the case is left out.
        std::fprintf(stderr, "not run: a plug-in owned by another user (needs root)\n");
    }
    for (const Case& c : cases) {
        output.Lines.clear();
        TPluginRec* rec = Rec(Load(c.File));
        ASSERT_NE(rec, nullptr);
        EXPECT_FALSE(rec->Loaded) << c.File;
        EXPECT_EQ(rec->LastFailure, TPluginLoadFailure::Unsafe) << c.File;
        // Exactly one line for each refused file: the reason must not be followed by a second,
        // general failure message.
        ASSERT_EQ(output.Lines.size(), 1u) << c.File;
        EXPECT_EQ(output.Lines[0].Text, "* Plugin " + rtl::ExtractFileName(c.File) + " not loaded: " + c.Why);
        EXPECT_EQ(output.Lines[0].Kind, ltError);
    }
    // The checks come before the plug-in's Load, so none of these files logged a call.
    EXPECT_TRUE(sample.LogWith("Load").empty());

    // A link to a file of the same folder is fine.
    const std::string own = folder.Copy("sample", "target.so");
    const std::string linkIn = folder.Path() + "linkin.so";
    ASSERT_EQ(::symlink(own.c_str(), linkIn.c_str()), 0);
    output.Lines.clear();
    EXPECT_TRUE(Rec(Load(linkIn))->Loaded);
    EXPECT_TRUE(output.Lines.empty());
}

// The folders count as the file does: every folder from the plug-in's own
// folder down to the file (a link may lead into a sub-folder) must be the
// user's (or the system's) and writable by nobody else.
TEST_F(PluginEngine, FoldersOnTheWayToTheFileAreCheckedToo)
{
    SampleSettings sample;
    kvtest::RecordingOutput output;
    struct Case {
        std::string Name;
        mode_t Plugins;  // mode of the Plugins folder
        mode_t Lib;      // mode of Plugins/lib, where the link leads; 0: no link
        bool Foreign;    // Plugins is given to another user (needs root)
        std::string Why; // empty: it loads; "%P" stands for the Plugins folder
    };
    // A folder is refused when its mode has a write bit for group or others: 0755 & 022 is 0 and
    // passes, 0775 leaves 020 and 0757 leaves 002. The sticky bit in 01777 limits who may delete
    // entries but not who may add them, so it excuses nothing. With the link, the sub-folder is
    // judged like the Plugins folder.
    const std::vector<Case> cases = {
        {"a private folder", 0700, 0, false, ""},
        {"a folder others may read", 0755, 0, false, ""},
        {"a link into a sub-folder", 0755, 0755, false, ""},
        {"a group-writable folder", 0775, 0, false, "the folder '%P' is writable by group or others"},
        {"an other-writable folder", 0757, 0, false, "the folder '%P' is writable by group or others"},
        {"a sticky folder anyone may write", 01777, 0, false, "the folder '%P' is writable by group or others"},
        {"a writable sub-folder the link leads into", 0755, 0777, false,
         "the folder '%P/lib' is writable by group or others"},
        {"a folder of another user", 0755, 0, true, "the folder '%P' is not owned by you"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Foreign && ::geteuid() != 0) {
            // Only root can give a folder away; the case is left out.
            std::fprintf(stderr, "not run: %s (needs root)\n", c.Name.c_str());
            continue;
        }
        QTemporaryDir root;
        // The expected text contains the folder's full path, and the temporary folder may itself
        // be reached through a link, so the path is resolved first. realpath allocates the result
        // here, hence the free below.
        char* real = ::realpath(root.path().toLocal8Bit().constData(), nullptr);
        ASSERT_NE(real, nullptr);
        const std::string plugins = std::string(real) + "/Plugins";
        std::free(real);
        // Starts private so that the files can be put in; the mode under test is set once
        // everything is in place.
        ASSERT_EQ(::mkdir(plugins.c_str(), 0700), 0);
        std::string file = plugins + "/sample.so";
        if (c.Lib) {
            ASSERT_EQ(::mkdir((plugins + "/lib").c_str(), 0700), 0);
            ASSERT_TRUE(QFile::copy(QString::fromStdString(plugtest::BuiltPlugin("sample")),
                                    QString::fromStdString(plugins + "/lib/sample.so.1")));
            // The link's target is relative, so it is looked up from the Plugins folder, where the
            // link lies.
            ASSERT_EQ(::symlink("lib/sample.so.1", file.c_str()), 0);
            // chmod, not the mode given to mkdir, sets the final bits, because mkdir applies the
            // umask: 0777 under a umask of 022 would come out as 0755 and the case would test
            // nothing.
            ASSERT_EQ(::chmod((plugins + "/lib").c_str(), c.Lib), 0);
        } else {
            ASSERT_TRUE(QFile::copy(QString::fromStdString(plugtest::BuiltPlugin("sample")),
                                    QString::fromStdString(file)));
        }
        // The file itself gets a mode that passes, which leaves the folders as the sole reason for
        // a refusal.
        ASSERT_EQ(::chmod((plugins + (c.Lib ? "/lib/sample.so.1" : "/sample.so")).c_str(), 0755), 0);
        ASSERT_EQ(::chmod(plugins.c_str(), c.Plugins), 0);
        if (c.Foreign) {
            ASSERT_EQ(::chown(plugins.c_str(), 65534, 65534), 0);
        }
        output.Lines.clear();
        const int index = Load(file);
        TPluginRec* rec = Rec(index);
        ASSERT_NE(rec, nullptr);
        if (c.Why.empty()) {
            EXPECT_TRUE(rec->Loaded) << rec->LastError;
            EXPECT_TRUE(output.Lines.empty());
        } else {
            std::string why = c.Why;
            // For "%P/lib" this gives the sub-folder's full path. Every reason in the table
            // contains the mark, so find cannot miss.
            why.replace(why.find("%P"), 2, plugins);
            EXPECT_FALSE(rec->Loaded);
            EXPECT_EQ(rec->LastFailure, TPluginLoadFailure::Unsafe);
            EXPECT_EQ(rec->Module, nullptr);
            ASSERT_EQ(output.Lines.size(), 1u);
            EXPECT_EQ(output.Lines[0].Text, "* Plugin sample.so not loaded: " + why);
            EXPECT_EQ(output.Lines[0].Kind, ltError);
        }
        // Removing the record, loaded or not, lets each round begin with an empty list and closes
        // the library before its folder is deleted.
        EXPECT_TRUE(engine.UnloadPlugin(index, true));
        ::chmod(plugins.c_str(), 0700); // for the folder's removal
    }
}

// The descriptors of this process that refer to a file whose name contains
// Part.
int OpenDescriptorsOf(const std::string& part)
{
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    // Without /proc the result is -1, which matches neither 0 nor 1, so the tests fail instead of
    // passing unseen.
    if (!dir)
        return -1;
    while (dirent* entry = ::readdir(dir)) {
        // readlink writes no terminating zero. The array starts zeroed and one byte is held back,
        // so the text always ends.
        char target[PATH_MAX] = {};
        const std::string name = std::string("/proc/self/fd/") + entry->d_name;
        // The entries "." and ".." are not links and are skipped because readlink fails on them. A
        // file that was replaced while open is shown with " (deleted)" after its path, which is
        // why the name is searched for and not compared.
        if (::readlink(name.c_str(), target, sizeof target - 1) > 0 && std::strstr(target, part.c_str()))
            ++count;
    }
    ::closedir(dir);
    return count;
}

// What was checked is what loads: the library is loaded through the
// descriptor the checks looked at, so a file put in its place after the
// checks is not what runs; the descriptor goes with the library.
TEST_F(PluginEngine, AFileSwappedAfterTheCheckIsNotWhatLoads)
{
    SampleSettings sample;
    const std::string file = folder.Copy("sample", "swapped.so");
    // Without Configure: loaded by its path, it would fail for its exports.
    const std::string other = folder.Copy("noconfigure", "other.so");
    int swaps = 0;
    // The hook runs between the checks and the load, the moment in which a swap would matter.
    platform::SetCheckedLibraryHook([&](const std::string& checked) {
        EXPECT_EQ(checked.substr(checked.rfind('/')), "/swapped.so");
        // rename puts another file under the name, while the open descriptor goes on referring to
        // the one that was checked.
        EXPECT_EQ(::rename(other.c_str(), file.c_str()), 0);
        ++swaps;
    });
    const int index = Load(file);
    // Taken away before the first assertion that can leave the test, since the hook refers to
    // local variables and is not part of the engine.
    platform::SetCheckedLibraryHook({});
    ASSERT_EQ(swaps, 1);
    TPluginRec* rec = Rec(index);
    ASSERT_TRUE(rec->Loaded) << rec->LastError;
    EXPECT_EQ(rec->Info.Name, "Kelvarn Sample");
    // The file now at the path has no Configure, so this pointer can come only from the checked
    // one.
    EXPECT_NE(rec->Configure, nullptr);
    link_map* map = nullptr;
    ASSERT_EQ(::dlinfo(rec->Module, RTLD_DI_LINKMAP, &map), 0);
    // The loader keeps the name it was given, which shows that the library was opened through the
    // descriptor and not by its path.
    EXPECT_EQ(std::string(map->l_name).rfind("/proc/self/fd/", 0), 0u) << map->l_name;
    // The one descriptor left is that of the replaced file, kept for as long as its library is
    // loaded.
    EXPECT_EQ(OpenDescriptorsOf(folder.Path() + "swapped.so"), 1);

    // Unloading closes the descriptor; so does a load that fails.
    EXPECT_TRUE(engine.UnloadPlugin(index, false));
    EXPECT_EQ(OpenDescriptorsOf(folder.Path() + "swapped.so"), 0);
    // The same record is loaded again from the same path and now meets the swapped file. Its
    // failure for missing exports proves that the swap really took place.
    EXPECT_FALSE(engine.LoadPlugin(index));
    EXPECT_EQ(rec->LastFailure, TPluginLoadFailure::Exports);
    EXPECT_EQ(OpenDescriptorsOf(folder.Path() + "swapped.so"), 0);
}

// A library the loader keeps after dlclose is still known by its
// descriptor's name: that descriptor stays open, so the next plug-in is not
// handed the kept one under a reused name.
TEST_F(PluginEngine, ADescriptorOfALibraryTheLoaderKeepsIsNotReused)
{
    SampleSettings sample;
    const int kept = Load(folder.Copy("kept"));
    ASSERT_TRUE(Rec(kept)->Loaded) << Rec(kept)->LastError;
    EXPECT_TRUE(engine.UnloadPlugin(kept, false));
    // Still mapped after a successful unload: this plug-in is built so that closing it does not
    // make the loader drop it.
    EXPECT_TRUE(IsMapped(folder.Path() + "kept.so"));
    EXPECT_EQ(OpenDescriptorsOf(folder.Path() + "kept.so"), 1);

    // Without Configure it fails by its own exports.
    TPluginRec* other = Rec(Load(folder.Copy("noconfigure", "other.so")));
    EXPECT_FALSE(other->Loaded);
    EXPECT_EQ(other->LastFailure, TPluginLoadFailure::Exports);
}

TEST_F(PluginEngine, HookBlockIsClearedBeforeEachLoadAndTextsAreBounded)
{
    SampleSettings sample;
    const std::string file = folder.Copy("sample");
    const int index = Load(file);
    ASSERT_TRUE(Rec(index)->Loaded);
    // The record stays, so the next load reuses its hook block and its answers; that reuse is what
    // the test is about.
    EXPECT_TRUE(engine.UnloadPlugin(index, false));
    EXPECT_EQ(Rec(index)->Hooks.NumericHook, nullptr);

    // Loaded again by a plug-in that leaves the block and its answers as it
    // finds them: no slot points into the closed library, no text is left.
    sample.Set("KELVSAMPLE_HOOKS", "keep");
    sample.Set("KELVSAMPLE_TEXTS", "none");
    ASSERT_TRUE(engine.LoadPlugin(index));
    TPluginRec* rec = Rec(index);
    ASSERT_TRUE(rec->Loaded);
    EXPECT_EQ(rec->Hooks.MessageHook, nullptr);
    EXPECT_EQ(rec->Hooks.NumericHook, nullptr);
    EXPECT_EQ(rec->Info.Name, "");
    EXPECT_FALSE(rec->Info.HasMenuItem);
    // Two lines, one for each load so far: the second load was handed cleared answers too, not
    // those of the first.
    EXPECT_EQ(sample.LogWith("answers=zeroed").size(), 2u);
    // With no slot set, no plug-in is called and the line counts as unclaimed.
    EXPECT_FALSE(engine.CallNumericHooks(nullptr, 1, "", "", ""));

    // A name that fills its whole buffer with no zero is read to the end.
    EXPECT_TRUE(engine.UnloadPlugin(index, false));
    sample.Set("KELVSAMPLE_TEXTS", "long");
    ASSERT_TRUE(engine.LoadPlugin(index));
    // The length is bounded by the buffer's size, since there is no zero to stop at.
    EXPECT_EQ(Rec(index)->Info.Name, std::string(KV_TEXT_BUFFER_SIZE, 'N'));
}

TEST_F(PluginEngine, OnlyAnAnswerOfExactlyOneClaimsAndEveryHookIsCalled)
{
    // Sets what the sample answers for each numeric and command. Those not named here, such as
    // numeric 1, are not claimed.
    SampleSettings sample({{"KELVSAMPLE_NUMERIC", "372=1,375=2,376=255"}, {"KELVSAMPLE_COMMAND", "PRIVMSG=1,JOIN=2"}});
    TServerList list;
    // A real session is needed here because the hooks pass on its id; other tests pass null where
    // the id does not matter.
    TServer* server = list.AddServer(nullptr);
    ASSERT_TRUE(Rec(Load(folder.Copy("sample", "first.so")))->Loaded);
    ASSERT_TRUE(Rec(Load(folder.Copy("sample", "second.so")))->Loaded);
    struct Case {
        int32_t Numeric;
        bool Claimed;
    };
    // Answers 2 and 255 are not zero and would count as true in a plain test, yet they must not
    // claim the line. Only 372, answered with 1, is claimed.
    for (const Case& c : std::vector<Case>{{372, true}, {375, false}, {376, false}, {1, false}})
        EXPECT_EQ(engine.CallNumericHooks(server, c.Numeric, "irc.test", "", "me :text"), c.Claimed) << c.Numeric;
    EXPECT_TRUE(engine.CallCommandHooks(server, "PRIVMSG", "bob", "b@host", "#chan :hi"));
    EXPECT_FALSE(engine.CallCommandHooks(server, "JOIN", "bob", "b@host", "#chan"));
    // Both plug-ins saw every line, also after the first claimed it, with
    // the session's id.
    const std::string id = std::to_string(server->Handle());
    // Two lines, one from each copy, though the first copy had already claimed the numeric.
    EXPECT_EQ(sample.LogWith("Numeric server=" + id + " numeric=372 nick=irc.test address= params=me :text").size(),
              2u);
    // The first copy saw both PRIVMSG and JOIN.
    EXPECT_EQ(sample.LogWith("first.so Command").size(), 2u);
    EXPECT_EQ(sample.LogWith("second.so Command server=" + id + " command=PRIVMSG nick=bob address=b@host "
                             "params=#chan :hi")
                  .size(),
              1u);
}

TEST_F(PluginEngine, AnExceptionInOnePluginIsReportedAndTheNextIsStillCalled)
{
    SampleSettings sample;
    plugtest::ReportedErrors reported;
    // Loaded first and therefore called first, so the sample behind it shows whether the calls go
    // on after an exception.
    ASSERT_TRUE(Rec(Load(folder.Copy("throwhooks")))->Loaded);
    ASSERT_TRUE(Rec(Load(folder.Copy("sample")))->Loaded);
    // A hook that throws gives no answer, which counts as not claiming the line.
    EXPECT_FALSE(engine.CallNumericHooks(nullptr, 1, "a", "b", "c"));
    EXPECT_FALSE(engine.CallCommandHooks(nullptr, "NOTICE", "a", "b", "c"));
    EXPECT_EQ(engine.CallConverse(CV_SETTINGSCHANGED, nullptr), 0);
    // ShowAbout is wrapped in Call here, which catches the exception and reports it under the
    // given name. RunConfigure below does the same for itself.
    engine.Plugins().Items(0)->Call("ShowAbout", [&] { engine.Plugins().Items(0)->ShowAbout(); });
    EXPECT_FALSE(engine.Plugins().Items(0)->RunConfigure());
    EXPECT_EQ(reported.Messages, (std::vector<std::string>{
                                     "Plugin throwhooks.so: NumericHook failed: numeric hook refused",
                                     "Plugin throwhooks.so: CommandHook failed: command hook refused",
                                     "Plugin throwhooks.so: Converse failed: converse refused",
                                     "Plugin throwhooks.so: ShowAbout failed: about refused",
                                     "Plugin throwhooks.so: Configure failed: configure refused",
                                 }));
    EXPECT_EQ(sample.LogWith("Numeric").size(), 1u);
    EXPECT_EQ(sample.LogWith("Command").size(), 1u);
    EXPECT_EQ(sample.LogWith("Converse 36995 cell=null").size(), 1u);
    // An exception is reported but does not unload the plug-in.
    EXPECT_TRUE(engine.Plugins().Items(0)->Loaded);
}

// A hook that throws on every line is reported once per plug-in and hook;
// the rest is counted.
TEST_F(PluginEngine, AHookThatKeepsThrowingIsReportedOnceAndCounted)
{
    plugtest::ReportedErrors reported;
    TPluginRec* rec = Rec(Load(folder.Copy("throwhooks")));
    ASSERT_TRUE(rec->Loaded);
    // After the first round both hooks have been reported, so the other 49 rounds add to the
    // counts and not to the messages.
    for (int i = 0; i < 50; ++i) {
        engine.CallNumericHooks(nullptr, 1, "a", "b", "c");
        engine.CallConverse(CV_SETTINGSCHANGED, nullptr);
    }
    // The first failure of another hook is still reported, even though this plug-in has failed a
    // hundred times by then.
    engine.CallCommandHooks(nullptr, "NOTICE", "a", "b", "c");
    EXPECT_EQ(reported.Messages, (std::vector<std::string>{
                                     "Plugin throwhooks.so: NumericHook failed: numeric hook refused",
                                     "Plugin throwhooks.so: Converse failed: converse refused",
                                     "Plugin throwhooks.so: CommandHook failed: command hook refused",
                                 }));
    EXPECT_EQ(rec->HookFailures("NumericHook"), 50);
    EXPECT_EQ(rec->HookFailures("Converse"), 50);
    EXPECT_EQ(rec->HookFailures("CommandHook"), 1);
    // What the user asks for is reported every time.
    EXPECT_FALSE(rec->RunConfigure());
    EXPECT_FALSE(rec->RunConfigure());
    // Three hook messages from above and one for each of the two Configure calls.
    EXPECT_EQ(reported.Messages.size(), 5u);
}

TEST_F(PluginEngine, TransferHookGetsCopiesTheFileSizeAndTheTime)
{
    SampleSettings sample;
    ASSERT_TRUE(Rec(Load(folder.Copy("sample")))->Loaded);
    const std::string file = folder.Write("received.bin", std::string(1234, 'x'));
    const double before = rtl::Now();
    engine.CallTransferHooks(file, "bob");
    // A file that is gone by now does not stop the call: the plug-in still hears of the transfer,
    // with size 0.
    engine.CallTransferHooks(folder.Path() + "gone.bin", "carol");
    const std::vector<std::string> lines = sample.LogWith("Transfer");
    ASSERT_EQ(lines.size(), 2u);
    const std::string head = "sample.so Transfer file=" + file + " peer=bob size=1234 time=";
    // Compares the beginning alone, because the time that follows differs from run to run; it is
    // parsed and checked by range.
    ASSERT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
    const double time = std::stod(lines[0].substr(head.size()));
    // The values are in days, so 1e-5 allows a little under a second for rounding in the logged
    // text.
    EXPECT_GE(time, before - 1e-5);
    EXPECT_LT(time, before + 1.0 / 24); // within the hour, generously
    EXPECT_NE(lines[1].find("peer=carol size=0 "), std::string::npos) << lines[1];
}

TEST_F(PluginEngine, ConverseHandsEachPluginACellThatHoldsTheBlock)
{
    SampleSettings sample;
    ASSERT_TRUE(Rec(Load(folder.Copy("sample")))->Loaded);
    // The sample logs the fields one by one, so each value here can be found again below: the
    // Return key as 13, window 42, Ctrl as shift 4 and, in the next record, Shift as 1. A shifted
    // field would show as a wrong number.
    TKeyDownRecord down{VK_RETURN, 42, 0, ssCtrl, 0};
    TKeyPressRecord press{'a', 42, 0, ssShift, 0};
    TDccSendDoneBlock done{"bob", "/tmp/file.bin", 5000, 1200};
    EXPECT_EQ(engine.CallConverse(CONVERSE_KEYDOWN, &down), 0);
    EXPECT_EQ(engine.CallConverse(CONVERSE_KEYPRESS, &press), 0);
    EXPECT_EQ(engine.CallConverse(CV_DCCSENDDONE, &done), 0);
    // Without a block the plug-in gets a null cell, not a cell that holds null.
    EXPECT_EQ(engine.CallConverse(CV_TREECLICK, nullptr), 0);
    EXPECT_EQ(sample.LogWith("Converse"),
              (std::vector<std::string>{"sample.so Converse 37003 key=13 window=42 control=0 shift=4 handled=0",
                                        "sample.so Converse 36999 char=97 window=42 control=0 shift=1 handled=0",
                                        "sample.so Converse 37007 nick=bob path=/tmp/file.bin size=5000 speed=1200",
                                        "sample.so Converse 37011 cell=null"}));
}

// The test stands in for host function 23 (the table is not offered yet):
// the sample's Configure calls it, and it unloads the sample.
TKelvPluginEngine* g_engine = nullptr;
// The host table holds plain function pointers, which cannot capture anything, so the test and
// UnloadFromInside exchange their data through these globals.
bool g_reload = false;
// The start values are the opposite of what the first round expects. If the plug-in never called
// back, the checks on them would fail.
struct DuringCall {
    bool Loaded = true;
    bool Mapped = false;
} g_during;
std::string g_file;
void UnloadFromInside(int32_t, const char*)
{
    const int index = g_engine->Plugins().IndexOfPath(g_file);
    // Succeeds although the plug-in's own code is still on the stack; the library is marked for
    // closing and stays open until the call returns.
    EXPECT_TRUE(g_engine->UnloadPlugin(index, false));
    if (g_reload) {
        // Loading it again inside the call withdraws the mark, so no second Load and no Unload
        // take place.
        EXPECT_TRUE(g_engine->LoadPlugin(index));
    }
    g_during.Loaded = g_engine->Plugins().Items(index)->Loaded;
    g_during.Mapped = IsMapped(g_file);
}

TEST_F(PluginEngine, UnloadFromInsideItsOwnCallWaitsForTheCallToReturn)
{
    SampleSettings sample({{"KELVSAMPLE_CALL_OUT", "1"}});
    KvHostTable table{};
    table.ExecuteLine = UnloadFromInside;
    // Set before anything is loaded, so that the sample has the function by the time its Configure
    // runs.
    engine.SetHostTable(table);
    g_engine = &engine;
    // The first round leaves the plug-in unloaded and the second loads it again inside the call.
    // Each uses its own file name, so their log lines can be told apart.
    for (const bool reload : {false, true}) {
        g_reload = reload;
        g_file = folder.Copy("sample", reload ? "reloaded.so" : "unloaded.so");
        const int index = Load(g_file);
        TPluginRec* rec = Rec(index);
        ASSERT_TRUE(rec->Loaded);
        EXPECT_TRUE(rec->RunConfigure());
        // Inside the call the library stayed open; no hook reached it
        // while it was marked for unloading.
        EXPECT_TRUE(g_during.Mapped);
        // While marked, the record already counts as not loaded, although its library is mapped;
        // after the reload it counts as loaded again.
        EXPECT_EQ(g_during.Loaded, reload);
        const std::vector<std::string> calls = sample.LogWith(rtl::ExtractFileName(g_file));
        // The first line is that of Load, so the calls made by Configure start at index 1. The
        // size is asserted before the entries are read.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[1], rtl::ExtractFileName(g_file) + " Configure begin");
        EXPECT_EQ(calls[2], rtl::ExtractFileName(g_file) + " Configure end");
        if (reload) {
            // Unloaded and loaded again inside the call: it simply stayed.
            EXPECT_EQ(calls.size(), 3u);
            EXPECT_TRUE(rec->Loaded);
            EXPECT_TRUE(IsMapped(g_file));
        } else {
            ASSERT_EQ(calls.size(), 4u);
            // Unload comes after "Configure end", so the plug-in was not torn down in the middle
            // of its own call.
            EXPECT_EQ(calls[3], rtl::ExtractFileName(g_file) + " Unload");
            EXPECT_FALSE(rec->Loaded);
            EXPECT_FALSE(IsMapped(g_file));
        }
    }
    // The engine belongs to this test's fixture and is gone after the test.
    g_engine = nullptr;
}

TEST_F(PluginEngine, MenusNameTheirRecordsAndFollowEveryChange)
{
    SampleSettings sample;
    // Nothing loaded: each handler shows it its own way (a hidden action
    // also counts as disabled in Qt).
    struct Case {
        TKelvPluginEngine::TMenuSystem Handler;
        bool Visible, Enabled;
        int Items;
    };
    // With nothing loaded, mhHide and mhDisable leave the menu without items, while mhNone leaves
    // it usable and puts in one disabled placeholder.
    for (const Case& c : std::vector<Case>{{TKelvPluginEngine::mhHide, false, false, 0},
                                           {TKelvPluginEngine::mhDisable, true, false, 0},
                                           {TKelvPluginEngine::mhNone, true, true, 1}}) {
        QMenu empty;
        engine.AboutMenu = &empty;
        engine.AboutMenuHandler = c.Handler;
        // Changing the menu or its handler is followed by an explicit rebuild here; loading and
        // unloading below rebuild the menus by themselves.
        engine.RebuildMenus();
        EXPECT_EQ(empty.menuAction()->isVisible(), c.Visible) << int(c.Handler);
        EXPECT_EQ(empty.menuAction()->isEnabled(), c.Enabled) << int(c.Handler);
        ASSERT_EQ(empty.actions().size(), c.Items);
        if (c.Items) {
            EXPECT_EQ(empty.actions()[0]->text(), "[Empty]");
            EXPECT_FALSE(empty.actions()[0]->isEnabled());
        }
    }
    QMenu about, run;
    engine.AboutMenu = &about;
    engine.Menu = &run;
    engine.AboutMenuHandler = TKelvPluginEngine::mhHide;
    const std::string a = folder.Copy("sample", "a.so");
    const std::string b = folder.Copy("sample", "b.so");
    Load(a);
    Load(b);
    ASSERT_EQ(about.actions().size(), 2);
    EXPECT_TRUE(about.menuAction()->isVisible());
    EXPECT_EQ(about.actions()[1]->text(), "Sample Plugin");
    EXPECT_EQ(about.actions()[1]->toolTip(), "Logs every call it gets");
    ASSERT_EQ(run.actions().size(), 2);
    // These two actions are kept across the rebuilds on purpose, to see what an item from an older
    // menu does.
    QAction* aboutB = about.actions()[1];
    QAction* runB = run.actions()[1];

    // The first goes; the items kept from before still reach b.
    EXPECT_TRUE(engine.UnloadPlugin(0, true));
    EXPECT_EQ(about.actions().size(), 1);
    // The item was made when b had index 1, and b is now at 0. It must find its record itself: the
    // old index would lead past the end of the list.
    aboutB->trigger();
    runB->trigger();
    EXPECT_EQ(sample.LogWith("ShowAbout"), std::vector<std::string>{"b.so ShowAbout"});
    EXPECT_EQ(sample.LogWith("Execute"), std::vector<std::string>{"b.so Execute"});

    // The click event sees the record's present index and may veto.
    std::vector<int> clicked;
    engine.OnAboutClick = [&](QAction*, int index, bool& handle) {
        clicked.push_back(index);
        // The plug-in is not called once handle is false, so the ShowAbout count below stays at
        // one.
        handle = false;
    };
    about.actions()[0]->trigger();
    EXPECT_EQ(clicked, std::vector<int>{0});
    EXPECT_EQ(sample.LogWith("ShowAbout").size(), 1u);
    engine.OnAboutClick = nullptr;

    // An item of a record that is no longer loaded calls nothing.
    EXPECT_TRUE(engine.UnloadPlugin(0, false));
    EXPECT_TRUE(about.actions().isEmpty());
    EXPECT_FALSE(about.menuAction()->isVisible());
    aboutB->trigger();
    EXPECT_EQ(sample.LogWith("ShowAbout").size(), 1u);
    // Actions dropped by a rebuild are deleted later, which is what made it possible to trigger
    // them above. The pending deletions are carried out here, after the last use.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PluginEngine, MessageHookFiltersOnlyWhileASlotIsSet)
{
    // With "nc" the sample leaves the message slot empty, and with "m" below it fills it. The key
    // to swallow is given as a number, 81 for Q.
    SampleSettings sample({{"KELVSAMPLE_HOOKS", "nc"}, {"KELVSAMPLE_EAT_KEY", std::to_string('Q')}});
    EXPECT_FALSE(engine.MessageHookActive());
    const int without = Load(folder.Copy("sample", "nomessages.so"));
    ASSERT_TRUE(Rec(without)->Loaded);
    EXPECT_FALSE(engine.MessageHookActive());
    sample.Set("KELVSAMPLE_HOOKS", "m");
    const int with = Load(folder.Copy("sample", "messages.so"));
    ASSERT_TRUE(Rec(with)->Loaded);
    EXPECT_TRUE(engine.MessageHookActive());

    host.resize(200, 60);
    auto* edit = new QLineEdit(&host);
    host.show();
    // Key events need a window that is really shown and a field with the focus, otherwise the
    // typed text would go nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, kvtest::kWaitCap));
    edit->setFocus();
    // The keys are sent to the window and not to the field, because the hook sees key events where
    // they arrive at the window; one passed on to a widget is not turned into a message a second
    // time.
    QTest::keyClick(host.windowHandle(), Qt::Key_A);
    QTest::keyClick(host.windowHandle(), Qt::Key_Q); // eaten by the hook
    QTest::keyClick(host.windowHandle(), Qt::Key_B);
    EXPECT_EQ(edit->text(), "ab");
    const std::string window = std::to_string(rtl::RegisterObject(&host));
    EXPECT_EQ(sample.LogWith("Message msg=0x100 wparam=65 lparam=1 window=" + window + " handled=0").size(), 1u);
    // Q's release (0x101) reaches the hook as well, although its press was swallowed.
    EXPECT_EQ(sample.LogWith("Message msg=0x101 wparam=81").size(), 1u);
    EXPECT_TRUE(sample.LogWith("nomessages.so Message").empty());

    EXPECT_TRUE(engine.UnloadPlugin(with, false));
    // No loaded plug-in has the slot set now, so Q is typed as usual.
    EXPECT_FALSE(engine.MessageHookActive());
    QTest::keyClick(host.windowHandle(), Qt::Key_Q);
    EXPECT_EQ(edit->text(), "abq");

    // A plug-in that sets the slot later, through the block it kept.
    Rec(without)->Call("Execute", [&] { Rec(without)->Execute(); });
    // The slot was filled long after Load. Whether the hook is active must therefore follow the
    // block's present contents, not what was found while loading.
    EXPECT_TRUE(engine.MessageHookActive());
    QTest::keyClick(host.windowHandle(), Qt::Key_Q);
    EXPECT_EQ(edit->text(), "abq");
    EXPECT_EQ(sample.LogWith("nomessages.so Message msg=0x100 wparam=81").size(), 1u);
}

TEST_F(PluginEngine, EventsBecomeWindowMessagesWhereTheyHaveOne)
{
    host.setGeometry(50, 60, 300, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, kvtest::kWaitCap));
    QWindow* window = host.windowHandle();
    const QPointF at(10, 20);
    const QPointF global = host.mapToGlobal(at);
    const int32_t hostId = rtl::RegisterObject(&host);
    // A position is packed with y in the upper 16 bits and x in the lower: (20 << 16) | 10 is
    // 1310730.
    const int32_t packedAt = (20 << 16) | 10;
    const int32_t packedGlobal = (int32_t(global.y()) << 16) | int32_t(global.x());
    QObject plainObject;
    struct Case {
        const char* What;
        QObject* Receiver;
        std::shared_ptr<QEvent> Event;
        bool Mapped;
        uint32_t Message;
        int32_t WParam, LParam;
    };
    auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
        return std::make_shared<QMouseEvent>(type, at, global, button, buttons, mods);
    };
    // The interval is long enough that the timer does not fire by itself during the test; what is
    // needed is a timer id that belongs to the host.
    const int timer = host.startTimer(100000);
    // For mouse buttons, wParam holds the buttons still down plus the modifiers, so a release with
    // nothing held gives 0. The wheel puts its step of 120 into the upper half and uses the
    // position on the screen, where the others use the one in the window. Alt turns a key press
    // into the SYS form. Unmapped are the back button, a key event at a widget, a timer of another
    // object and painting.
    const std::vector<Case> cases = {
        {"left press with Shift", window, mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier),
         true, KV_WM_LBUTTONDOWN, KV_MK_LBUTTON | KV_MK_SHIFT, packedAt},
        {"right release", window, mouse(QEvent::MouseButtonRelease, Qt::RightButton, {}, {}), true, KV_WM_RBUTTONUP, 0,
         packedAt},
        {"middle double click", window,
         mouse(QEvent::MouseButtonDblClick, Qt::MiddleButton, Qt::MiddleButton, Qt::ControlModifier), true,
         KV_WM_MBUTTONDBLCLK, KV_MK_MBUTTON | KV_MK_CONTROL, packedAt},
        {"move", window, mouse(QEvent::MouseMove, Qt::NoButton, {}, {}), true, KV_WM_MOUSEMOVE, 0, packedAt},
        {"back button", window, mouse(QEvent::MouseButtonPress, Qt::BackButton, Qt::BackButton, {}), false, 0, 0, 0},
        {"wheel with Ctrl", window,
         std::make_shared<QWheelEvent>(at, global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                                       Qt::NoScrollPhase, false),
         true, KV_WM_MOUSEWHEEL, (120 << 16) | KV_MK_CONTROL, packedGlobal},
        {"Alt+F4 down", window, std::make_shared<QKeyEvent>(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier), true,
         KV_WM_SYSKEYDOWN, 115, 1},
        {"A up", window, std::make_shared<QKeyEvent>(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier), true, KV_WM_KEYUP,
         65, int32_t(0xC0000001u)},
        {"a key sent on to a widget", &host, std::make_shared<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier),
         false, 0, 0, 0},
        {"a window's timer", &host, std::make_shared<QTimerEvent>(timer), true, KV_WM_TIMER, timer, 0},
        {"another object's timer", &plainObject, std::make_shared<QTimerEvent>(timer), false, 0, 0, 0},
        {"paint", &host, std::make_shared<QEvent>(QEvent::Paint), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        KvMessage msg;
        ASSERT_EQ(MessageOfEvent(c.Receiver, c.Event.get(), hostId, msg), c.Mapped) << c.What;
        // For an event with no counterpart the result is false and the message has nothing to
        // compare.
        if (!c.Mapped)
            continue;
        EXPECT_EQ(msg.Message, c.Message) << c.What;
        EXPECT_EQ(msg.WParam, c.WParam) << c.What;
        EXPECT_EQ(msg.LParam, c.LParam) << c.What;
        EXPECT_EQ(msg.Window, hostId) << c.What;
        // The mouse messages have the highest numbers in this table, starting with
        // KV_WM_MOUSEMOVE, so key and timer messages skip the cursor check: their events carry no
        // position.
        if (c.Message >= KV_WM_MOUSEMOVE) {
            EXPECT_EQ(msg.CursorX, int32_t(global.x())) << c.What;
            EXPECT_EQ(msg.CursorY, int32_t(global.y())) << c.What;
        }
    }
    host.killTimer(timer);
}

TEST_F(PluginEngine, StartUpListsSharedObjectsAndSkipsThoseUnloadPlugsNames)
{
    SampleSettings sample;
    folder.Copy("sample", "kept.so");
    // The profile names this file in capitals, so skipping works without regard to letter case.
    folder.Copy("sample", "Skipped.so");
    // A version number after ".so" still makes it a shared object, while the text file below is
    // not listed at all.
    folder.Copy("sample", "versioned.so.1");
    folder.Write("readme.txt", "not a plug-in\n");
    QTemporaryDir profileDir;
    const std::string profileFile = profileDir.path().toStdString() + "/p.dat";
    std::ofstream(profileFile) << "[unloadplugs]\r\n0=SKIPPED.SO\r\n";
    TUserProfile profile;
    profile.LoadFromFile(profileFile);
    engine.LoadStartupPlugins(&profile, folder.Path());
    // Three of the four files: the skipped one is listed too, just not loaded, so it can still be
    // loaded later.
    ASSERT_EQ(engine.Plugins().Count(), 3);
    // Keyed by file name, so this comparison does not depend on the order in which the folder was
    // read.
    std::map<std::string, bool> loaded;
    for (int i = 0; i < engine.Plugins().Count(); ++i)
        loaded[rtl::ExtractFileName(Rec(i)->FileName)] = Rec(i)->Loaded;
    EXPECT_EQ(loaded, (std::map<std::string, bool>{{"kept.so", true}, {"Skipped.so", false}, {"versioned.so.1", true}}));

    // Shutdown unloads from the last to the first.
    engine.FreePlugins();
    // Skipped.so has no line because it was never loaded. The other two appear in the reverse of
    // their order in the list.
    EXPECT_EQ(sample.LogWith("Unload"), (std::vector<std::string>{"versioned.so.1 Unload", "kept.so Unload"}));
}

} // namespace
