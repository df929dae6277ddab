// The Scripts and Plugins option page on real plug-in files: check marks
// that act at once, adding plug-ins, and what saving does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "PluginTestSupport.h"
#include "core/ExtensionServices.h"
#include "core/userprofile.h"
#include "dialogs/OpScriptsSource.h"
#include "extension/kelvPluginEngine.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "support/RegistryProbe.h"
#include "utils/ExtFuncs.h"

namespace {

using plugtest::PluginFolder;
using plugtest::SampleSettings;

// Drives the page on its own, without the main window, against a real plug-in engine, a temporary
// plug-ins folder and a temporary profile. List loads plug-ins and fills the rows, Tick changes a
// mark, and Release sends the mouse release at which the page compares marks with the engine.
// Results are then read back from the engine, from the profile on disk, from the registry and
// desktop files, and from the collected error texts. Script loads go to a recorder that takes the
// place of the script host.
class HostForm : public QWidget, public rtl::TObject {
    RTL_CLASS(HostForm, rtl::TObject)
};

// The script host's LoadScript calls, as the main window would get them
// (the main window itself is not built here).
class LoadRecorder : public IScriptHost {
public:
    // The recorder puts itself in as the script host and keeps the one it displaced, which the
    // destructor puts back. Recorders must therefore end in the reverse order of their creation.
    LoadRecorder() { previous_ = SetScriptHost(this); }
    ~LoadRecorder() override { SetScriptHost(previous_); }
    uint8_t FireScriptEvent(std::string_view, TScriptArgs) override { return 0; }
    bool HasScriptProcedure(std::string_view) override { return false; }
    bool LoadScript(const std::string& FileName, bool Announce, bool Confirm) override
    {
        // The flags become words after the name, so an expected entry of just "/s/new.ops" also
        // checks that Announce and Confirm were both false.
        loads.push_back(FileName + (Announce ? " announce" : "") + (Confirm ? " confirm" : ""));
        return true;
    }
    std::vector<std::string> loads;

private:
    IScriptHost* previous_ = nullptr;
};

std::string ReadText(const std::string& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value of Key in the desktop entry File as it stands on disk.
std::string EntryLine(const std::string& file, const std::string& key)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return "<none>";
}

class ScriptsPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        profileFile = profileDir.path().toStdString() + "/p.dat";
        // The entry 7=old.so is there to show what becomes of older entries once the page writes
        // the section.
        std::ofstream(profileFile) << "[Script]\r\nFile=main.ops\r\nUse=1\r\n"
                                      "[UnloadPlugs]\r\n7=old.so\r\n";
        profile.LoadFromFile(profileFile);
        page.Engine = &engine;
        page.PluginFolder = folder.Path();
        // The desktop files go under the temporary folder, so saving an editor leaves the user's
        // own file associations alone.
        const std::string desk = profileDir.path().toStdString() + "/desk/";
        page.Places.ApplicationsFolder = desk + "applications";
        page.Places.MimeFolder = desk + "mime";
        page.Places.MimeAppsFile = desk + "mimeapps.list";
        // Messages are collected instead of shown, so a test can compare them and no message box
        // waits for an answer.
        page.ShowError = [this](const std::string& text) { errors.push_back(text); };
        page.resize(420, 360);
        // Release takes its point from the viewport's height, so the page needs a real size and
        // layout first.
        page.show();
    }
    void List(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const std::string file = folder.Copy("sample", name);
            ASSERT_TRUE(engine.AddPlugin(file));
            engine.LoadPluginFile(file);
        }
        // The rows are built from the engine's records, so this comes after the plug-ins are added
        // and loaded.
        page.LoadFromProfile(profile);
    }
    // A mouse button released over the list, on no row.
    void Release()
    {
        // The event goes to the viewport, which is the widget that receives the mouse in a Qt item
        // view. No test here has more than four rows, so a point two pixels above the bottom edge
        // stays below them.
        QWidget* view = page.PlugList->viewport();
        const QPointF at(2, view->height() - 2);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(view, &release);
        QApplication::processEvents();
    }
    void Tick(int row, bool on) { page.PlugList->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); }
    std::map<std::string, std::string> UnloadPlugs()
    {
        // Opened anew at each call, so the result is what the page has written to disk and not
        // what the profile object holds.
        rtl::TIniFile ini(profileFile);
        std::map<std::string, std::string> keys;
        rtl::TStringList names;
        ini.ReadSection("UnloadPlugs", names);
        for (int i = 0; i < names.Count(); ++i)
            keys[names[i]] = ini.ReadString("UnloadPlugs", names[i], "");
        return keys;
    }
    // Keyed by the bare file name and taken from the engine, so it can differ from the marks in
    // the rows.
    std::map<std::string, bool> Loaded()
    {
        std::map<std::string, bool> loaded;
        for (int i = 0; i < engine.Plugins().Count(); ++i)
            loaded[rtl::ExtractFileName(engine.Plugins().Items(i)->FileName)] = engine.Plugins().Items(i)->Loaded;
        return loaded;
    }

    // Members are destroyed in reverse order: the page goes before the engine it points to, and
    // the engine before its host form and the folder with the plug-in files.
    SampleSettings sample;
    PluginFolder folder;
    QTemporaryDir profileDir;
    std::string profileFile;
    TUserProfile profile;
    HostForm host;
    TKelvPluginEngine engine{&host};
    TOpScripts page{nullptr};
    std::vector<std::string> errors;
};

TEST_F(ScriptsPage, RowsShowTheEngineSortedByFileNameWithTheirLoadedState)
{
    // Added out of order on purpose: row r must show the letter 'a' + r, so row 2 is c.so although
    // it was added last.
    List({"d.so", "b.so", "a.so", "c.so"});
    ASSERT_EQ(page.PlugList->topLevelItemCount(), 4);
    for (int r = 0; r < 4; ++r) {
        const QTreeWidgetItem* row = page.PlugList->topLevelItem(r);
        EXPECT_EQ(row->text(0).toStdString(), std::string(1, char('a' + r)) + ".so");
        EXPECT_EQ(row->text(1).toStdString(), "Kelvarn Sample");
        EXPECT_EQ(row->checkState(0), Qt::Checked);
    }
    // The sample can be configured.
    EXPECT_FALSE(page.btnConfig->isEnabled());
    page.PlugList->setCurrentItem(page.PlugList->topLevelItem(2));
    EXPECT_TRUE(page.btnConfig->isEnabled());
    page.btnConfig->click();
    EXPECT_EQ(sample.LogWith("Configure"), (std::vector<std::string>{"c.so Configure begin", "c.so Configure end"}));
    // Without a selection the button turns itself off.
    page.PlugList->clearSelection();
    EXPECT_FALSE(page.btnConfig->isEnabled());
}

TEST_F(ScriptsPage, UntickedRowsAreUnloadedAndNamedInUnloadPlugsAtOnce)
{
    List({"sample.so", "copy1.so", "copy2.so", "copy3.so"});
    // Sorted: copy1, copy2, copy3, sample.
    Tick(1, false);
    Tick(3, false);
    // A mark changed without the mouse waits for the next release.
    EXPECT_EQ(Loaded().at("copy2.so"), true);
    Release();
    // The key is the row number and the value the file name: copy2.so on row 1 gives 1=copy2.so.
    // The 7=old.so from SetUp is gone, so the section is replaced and not added to.
    EXPECT_EQ(UnloadPlugs(), (std::map<std::string, std::string>{{"1", "copy2.so"}, {"3", "sample.so"}}));
    EXPECT_EQ(Loaded(), (std::map<std::string, bool>{
                            {"copy1.so", true}, {"copy2.so", false}, {"copy3.so", true}, {"sample.so", false}}));
    EXPECT_EQ(sample.LogWith("Unload").size(), 2u);
    EXPECT_EQ(engine.Plugins().Count(), 4); // unloaded, still listed

    // Ticking the row again loads the plug-in and drops its entry, while row 3 stays unloaded and
    // named.
    Tick(1, true);
    Release();
    EXPECT_EQ(UnloadPlugs(), (std::map<std::string, std::string>{{"3", "sample.so"}}));
    EXPECT_TRUE(Loaded().at("copy2.so"));
    // The rest of the profile is left as it was.
    rtl::TIniFile ini(profileFile);
    EXPECT_EQ(ini.ReadString("Script", "File", ""), "main.ops");
}

TEST_F(ScriptsPage, WithoutAProfileFileMarksStillActButNothingIsWritten)
{
    List({"a.so", "b.so"});
    // The profile object was filled in SetUp and stays usable; only the file behind it goes.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(profileFile)));
    Tick(0, false);
    Release();
    EXPECT_FALSE(Loaded().at("a.so"));
    EXPECT_FALSE(rtl::FileExists(profileFile));
}

// A mark the engine could not carry out is reported; the row keeps it.
TEST_F(ScriptsPage, MarksThatFailToLoadOrUnloadAreReported)
{
    List({"a.so", "b.so"});
    // This plug-in loads normally but refuses to unload. Its name sorts it last, on row 2.
    const std::string refusing = folder.Copy("throwunload", "c.so");
    ASSERT_TRUE(engine.AddPlugin(refusing));
    ASSERT_TRUE(engine.LoadPluginFile(refusing));
    page.LoadFromProfile(profile);
    ASSERT_EQ(page.PlugList->topLevelItemCount(), 3);

    // a.so unloads, then its file is no library any more.
    Tick(0, false);
    Release();
    ASSERT_FALSE(Loaded().at("a.so"));
    EXPECT_TRUE(errors.empty());
    // Written only after a.so is unloaded, so no library in use has its file changed under it.
    folder.Write("a.so", "not a library", 0755);

    struct Row {
        const char* what;
        int row;
        bool tick;
        std::string error;
    };
    const Row rows[] = {
        {"a load that fails", 0, true, "There was an error loading a.so"},
        {"an unload the plug-in refuses", 2, false, "There was an error unloading the plugin"},
    };
    for (const Row& r : rows) {
        // Each case expects exactly one message. In the second case row 0 is still ticked without
        // a loaded plug-in, so a second attempt at a.so would show up here as an extra error.
        errors.clear();
        Tick(r.row, r.tick);
        Release();
        EXPECT_EQ(errors, std::vector<std::string>{r.error}) << r.what;
        EXPECT_EQ(page.PlugList->topLevelItem(r.row)->checkState(0), r.tick ? Qt::Checked : Qt::Unchecked) << r.what;
    }
    // The failed load took its record out; the refused unload left its
    // plug-in loaded.
    EXPECT_EQ(Loaded(), (std::map<std::string, bool>{{"b.so", true}, {"c.so", true}}));
    // The next release finds nothing new to report for the failed load.
    errors.clear();
    // c.so never unloaded, so ticking it again brings mark and engine back into agreement and
    // leaves nothing to do.
    Tick(2, true);
    Release();
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
}

TEST_F(ScriptsPage, AddedPluginsFromElsewhereAreCopiedInAndLoaded)
{
    List({"a.so"});
    PluginFolder outside;
    const std::string added = outside.Copy("sample", "extra.so");
    ASSERT_TRUE(page.AddPluginFile(added));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(rtl::FileExists(folder.Path() + "extra.so"));
    // The record names the copy in the plug-ins folder, not the path that was passed in.
    EXPECT_EQ(engine.Plugins().Items(engine.Plugins().Count() - 1)->FileName, folder.Path() + "extra.so");
    EXPECT_EQ(Loaded(), (std::map<std::string, bool>{{"a.so", true}, {"extra.so", true}}));
    EXPECT_EQ(page.PlugList->topLevelItemCount(), 2);

    // A name already in the plug-ins folder is refused, and so is a file that is gone.
    const std::string clash = outside.Copy("sample", "a.so");
    EXPECT_FALSE(page.AddPluginFile(clash));
    EXPECT_FALSE(page.AddPluginFile(outside.Path() + "gone.so"));
    // Both refusals give the same kind of message, with the bare file name, and neither adds a
    // row.
    EXPECT_EQ(errors, (std::vector<std::string>{"There was an error loading a.so", "There was an error loading gone.so"}));
    EXPECT_EQ(page.PlugList->topLevelItemCount(), 2);

    // One from the plug-ins folder itself is taken as it is.
    ASSERT_TRUE(page.AddPluginFile(folder.Copy("sample", "inside.so")));
    // The file already lies in the plug-ins folder, so the rule that refused the second a.so does
    // not apply to it.
    EXPECT_TRUE(Loaded().at("inside.so"));
}

TEST_F(ScriptsPage, SavingLoadsAChangedScriptOnlyAndRegistersTheEditor)
{
    // Hides the fixture's host form, which the engine goes on using. It ends with the test body,
    // so the former script host is back before the fixture is torn down.
    LoadRecorder host;
    for (const char* key : {".ops", "opsfile"})
        RegistryDeleteKey(rtl::HKEY_CLASSES_ROOT, key);
    List({});
    struct Case {
        const char* script;
        bool scripting;
        std::vector<std::string> loads;
    };
    // The cases build on each other: a script counts as changed against what the case before
    // saved, and the first is compared with main.ops from SetUp. The last one shows that a changed
    // script is handed over even with scripting off.
    const Case cases[] = {
        {"main.ops", true, {}},                         // unchanged
        {"/s/new.ops", true, {"/s/new.ops"}},           // changed
        {"/s/other.ops", false, {"/s/other.ops"}},      // changed, scripting off
    };
    for (const Case& c : cases) {
        host.loads.clear();
        page.LoadFromProfile(profile);
        page.RzButtonEdit1->setText(QString::fromUtf8(c.script));
        page.CheckBox9->setChecked(c.scripting);
        // Loading the profile fills in the stored editor; it is cleared so that the cases register
        // nothing, as checked after the loop.
        page.RzButtonEdit2->clear();
        page.SaveToProfile(profile);
        EXPECT_EQ(host.loads, c.loads) << c.script;
        EXPECT_EQ(profile.ScriptFile(), c.script);
        EXPECT_EQ(profile.UseScript(), c.scripting);
    }

    // An empty editor registers nothing.
    const std::string entry = page.Places.ApplicationsFolder + "/" + ScriptDesktopEntry;
    EXPECT_FALSE(rtl::FileExists(entry));
    EXPECT_FALSE(kvtest::RegistryKeyExists(rtl::HKEY_CLASSES_ROOT, ".ops"));

    // An editor with a blank in its path is quoted wherever it is run.
    const std::string spaced = folder.Write("My Editor", "#!/bin/sh\n", 0755);
    page.RzButtonEdit2->setText(QString::fromStdString(spaced));
    page.SaveToProfile(profile);
    EXPECT_EQ(profile.ScriptEditor(), spaced);
    EXPECT_EQ(kvtest::RegistryValue(rtl::HKEY_CLASSES_ROOT, ".ops", ""), "opsfile");
    EXPECT_EQ(kvtest::RegistryValue(rtl::HKEY_CLASSES_ROOT, "opsfile", ""), "Object Pascal Script");
    // The icon value is a path and an index, not a command line, so the blank in it gets no
    // quotes.
    EXPECT_EQ(kvtest::RegistryValue(rtl::HKEY_CLASSES_ROOT, "opsfile\\DefaultIcon", ""), spaced + ",1");
    EXPECT_EQ(kvtest::RegistryValue(rtl::HKEY_CLASSES_ROOT, "opsfile\\Shell\\Open\\command", ""),
              "\"" + spaced + "\" \"%1\"");
    // Only the program is quoted. The desktop entry format does not allow a field code such as %f
    // inside quotes.
    EXPECT_EQ(EntryLine(entry, "Exec"), "\"" + spaced + "\" %f");
    EXPECT_EQ(EntryLine(entry, "MimeType"), std::string(ScriptFileMimeType) + ";");
    const std::string mimeFile = page.Places.MimeFolder + "/packages/kelvarn-ops.xml";
    EXPECT_NE(ReadText(mimeFile).find("<glob pattern=\"*.ops\"/>"), std::string::npos);
    EXPECT_EQ(EntryLine(page.Places.MimeAppsFile, ScriptFileMimeType), ScriptDesktopEntry);

    // A changed editor rewrites the entry.
    const std::string plain = folder.Write("editor", "#!/bin/sh\n", 0755);
    page.RzButtonEdit2->setText(QString::fromStdString(plain));
    page.SaveToProfile(profile);
    // Without a blank in the path the quotes are left out, here and in the registry command.
    EXPECT_EQ(EntryLine(entry, "Exec"), plain + " %f");
    EXPECT_EQ(kvtest::RegistryValue(rtl::HKEY_CLASSES_ROOT, "opsfile\\Shell\\Open\\command", ""),
              plain + " \"%1\"");

    // An editor that is not there (the stored default) leaves scripts to
    // the desktop's text editor.
    page.RzButtonEdit2->setText(QStringLiteral("notepad.exe"));
    page.SaveToProfile(profile);
    // The desktop entry and its place as the default for the type are both taken back, but the
    // description of the .ops file type stays.
    EXPECT_FALSE(rtl::FileExists(entry));
    EXPECT_EQ(EntryLine(page.Places.MimeAppsFile, ScriptFileMimeType), "<none>");
    EXPECT_TRUE(rtl::FileExists(mimeFile));
}

TEST_F(ScriptsPage, ScriptingRuleAndPicture)
{
    List({"sample.so", "copy1.so"});
    // Off comes first and on last, so the picture below shows the script fields enabled.
    for (bool on : {false, true}) {
        page.CheckBox9->setChecked(on);
        page.ApplyScriptingRule();
        const std::vector<QWidget*> ruled{page.ScriptLabel, page.RzButtonEdit1, page.ScriptBrowse, page.CheckBox8};
        for (QWidget* w : ruled)
            EXPECT_EQ(w->isEnabled(), on) << w->objectName().toStdString();
        // The editor fields do not depend on the scripting box and stay enabled in both rounds.
        EXPECT_TRUE(page.RzButtonEdit2->isEnabled());
        EXPECT_TRUE(page.EditorBrowse->isEnabled());
    }
    page.RzButtonEdit2->setText(QStringLiteral("/usr/bin/editor"));
    // KV_BUILD_DIR has to be a string literal, since it is joined to the file name at compile
    // time. The picture is only saved for viewing; the test checks that it could be written, not
    // what it shows.
    const QString png = QStringLiteral(KV_BUILD_DIR "/options-scripts-page.png");
    EXPECT_TRUE(page.grab().save(png)) << png.toStdString();
}

} // namespace
