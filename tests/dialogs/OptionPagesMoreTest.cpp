// The System Tray, Away and Pager, DCC, Assorted, Taskbar, Logging and
// Finger, and Text option pages on real widgets over real profile files:
// the keys each writes and in which order, the key table's defaults on an
// empty file, their enabling rules, the folders they make or refuse, the
// choosers (put in place of the desktop's modal dialogs), and a picture of
// each page (option-page-*.png and taskbar-sample-*.png in the build
// folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/FrmKelvarnSource.h"
#include "core/ProfileKeys.h"
#include "core/SessionTestSupport.h"
#include "core/userprofile.h"
#include "dialogs/FrmOptionsHolderSource.h"
#include "dialogs/OPChannelOptionsSource.h"
#include "dialogs/OpDCCAllSource.h"
#include "dialogs/OpDCCChatSource.h"
#include "dialogs/OpDCCFilesSource.h"
#include "dialogs/OpDisplayApplicationSource.h"
#include "dialogs/OpStringsSource.h"
#include "dialogs/OpSysTraySource.h"
#include "dialogs/OpTaskbarSource.h"
#include "dialogs/OpUserConfigSource.h"
#include "dialogs/OptionsList.h"
#include "core/DdeSounds.h"
#include "platform/Colors.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "support/RecordingLauncher.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "ui/FingerServer.h"
#include "ui/KelvSwitchbar.h"
#include "ui/TaskbarSettings.h"
#include "utils/Global.h"

namespace {

// Shown as a colour because Greyed compares it with what ControlColour reports for a widget.
QColor BtnFace() { return platform::ColorToQColor(platform::clBtnFace); }
// Both halves must hold: a disabled field that keeps its normal background does not count as
// greyed, and neither does an enabled one painted in the button face colour.
bool Greyed(const QWidget* w) { return !w->isEnabled() && ControlColour(w) == BtnFace(); }

// The data folders of a temporary root, as the client computes them.
class DataRoot {
public:
    // The folder globals are process-wide, so their old values are kept first and put back by the
    // destructor. The new values end in "/" because code here builds paths by plain concatenation,
    // for example BaseFolder + "Sounds". Build a DataRoot before anything that reads these
    // folders.
    DataRoot()
    {
        saved_ = {BaseFolder, LogsFolder, DownloadsFolder};
        BaseFolder = dir.path().toStdString() + "/";
        LogsFolder = BaseFolder + "Logs/";
        DownloadsFolder = BaseFolder + "Downloads/";
        RegisterProfileDefaultProviders();
    }
    // The indexes follow the order in which the constructor filled saved_: base, logs, downloads.
    // This body runs before dir is destroyed, so the globals no longer name the temporary folder
    // by the time it goes.
    ~DataRoot()
    {
        BaseFolder = saved_[0];
        LogsFolder = saved_[1];
        DownloadsFolder = saved_[2];
    }
    // Declared ahead of saved_ and ready before the constructor body runs, which takes its path.
    QTemporaryDir dir;

private:
    std::vector<std::string> saved_;
};

// A page over a profile file holding Ini.
template <class Page>
struct PageOn {
    // Members are built in declaration order, so root has already redirected the folder globals
    // when the profile file is written and the page loads it. Moving root below the other two
    // would let the page load with the previous folders. The page gets no parent because it is a
    // plain member, not owned by another widget.
    explicit PageOn(const std::string& ini) : file(ini), page(nullptr) { page.LoadFromProfile(file.Profile); }
    void Save() { page.SaveToProfile(file.Profile); }
    std::string Key(const std::string& section, const std::string& key)
    {
        rtl::TIniFile ini(file.Profile.GetFileName());
        return ini.ReadString(section, key, "<none>");
    }
    DataRoot root;
    kvtest::TempProfile file;
    Page page;
};

// The keys of Section in the order the file holds them (without case).
std::vector<std::string> KeysOf(const std::string& text, const std::string& section)
{
    // Works on the raw text because the order of the lines is what matters here. Duplicate keys
    // are kept, and if a section appears twice its keys are joined in file order. A section that
    // is absent gives an empty list.
    std::vector<std::string> keys;
    bool in = false;
    for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n'))) {
        // Splitting at the line feed leaves the carriage return on the line; without the trim the
        // header "[DCC]" would never compare equal.
        const std::string l = rtl::Trim(line.toStdString());
        // A header both closes the previous section and may open the wanted one, so the flag is
        // set from the comparison and not just switched on.
        if (!l.empty() && l[0] == '[') {
            in = rtl::SameText(l, "[" + section + "]");
            continue;
        }
        if (in && l.find('=') != std::string::npos)
            keys.push_back(rtl::LowerCase(l.substr(0, l.find('='))));
    }
    return keys;
}

// What the key table says a key holds after a save of its default.
std::string TableDefault(const std::string& section, const std::string& key)
{
    // Turns a typed default into the text an ini file would hold, for example a true Bool into
    // "1". A type that is neither Str nor Bool is read as an integer. The row's type has to be
    // looked up first, since each type has its own default function.
    const TProfileKey& row = ProfileKey(section, key);
    if (row.Type == TProfileKeyType::Str)
        return ProfileDefaultString(section, key);
    if (row.Type == TProfileKeyType::Bool)
        return ProfileDefaultBool(section, key) ? "1" : "0";
    return rtl::IntToStr(ProfileDefaultInteger(section, key));
}

// The expected output of one page. Row is used both as the index into OptionPages and as the row
// of the dialog's list, so inserting a page in the middle of that table means renumbering the rows
// below.
struct PageKeys {
    int Row;
    // Every key the page writes, in its save order ("section key").
    std::vector<std::pair<const char*, const char*>> Keys;
};

// The order inside each list is part of the expectation, so a page that saves its keys in another
// order needs its list changed too. The spelling of the sections varies in case, as in "EXTRAS"
// and "extras"; the test that checks the order folds them together.
std::vector<PageKeys> NinePages()
{
    // Built apart from the other lists because the colour keys follow in a loop: six DISPLAY keys
    // and then "0" to "12" under TaskCols, nineteen in all.
    std::vector<std::pair<const char*, const char*>> taskbar = {
        {"DISPLAY", "TaskbarFlat"}, {"DISPLAY", "taskditherdown"}, {"DISPLAY", "TaskBarHot"},
        {"DISPLAY", "TaskStretch"}, {"DISPLAY", "TaskBarBottom"},  {"DISPLAY", "TaskSort"}};
    // The table stores bare pointers, so the key names must outlive this function; string literals
    // do.
    static const char* cols[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
    for (const char* c : cols)
        taskbar.push_back({"TaskCols", c});
    return {
        {7, {{"EXTRAS", "AlwaysInTray"}, {"EXTRAS", "StartMinToTray"}, {"EXTRAS", "MinToTray"},
             {"EXTRAS", "AnimateOnAct"}, {"Display", "ICOFile"}}},
        {8, {{"Logging", "mIRCMode"}, {"Logging", "TimeStampLogs"}, {"DEF_CHAN", "Logging"},
             {"DEF_QUERY", "Logging"}, {"DEF_CHAT", "Logging"}, {"STATUS", "Logging"}, {"DEF_CHAN", "StripCodes"},
             {"DEF_QUERY", "StripCodes"}, {"DEF_CHAT", "StripCodes"}, {"STATUS", "StripCodes"},
             {"Logging", "Path"}, {"logging", "filename"}, {"Extras", "FingerServer"}, {"Extras", "FingerFile"}}},
        {10, {{"EXTRAS", "CancelAwayOnKeyPress"}, {"EXTRAS", "RestoreAway"}, {"extras", "UseAutoAway"},
              {"extras", "AutoAwayDur"}, {"Extras", "AAwayMsg"}, {"Pager", "Sound"}, {"Pager", "Enabled"},
              {"Pager", "Always"}}},
        {12, {{"DISPLAY", "StripAll"}, {"EXTRAS", "UsePrefix"}, {"EXTRAS", "PingPong"}, {"Ignores", "SNotices"},
              {"EXTRAS", "IgnoreActions"}, {"DISPLAY", "QueryMin"}, {"DISPLAY", "MultiLineEdit"},
              {"DISPLAY", "HideKey"}, {"EXTRAS", "URLNewWindow"}, {"urls", "browser"}}},
        {13, taskbar},
        {17, {{"IRCStrings", "join"}, {"IRCStrings", "part"}, {"IRCStrings", "quit"}, {"IRCStrings", "action"},
              {"IRCStrings", "speech"}, {"ActiveWindow", "Invites"}, {"EXTRAS", "PrivateInActive"},
              {"ActiveWindow", "Notices"}, {"ActiveWindow", "Whois"}, {"ActiveWindow", "CTCPs"},
              {"ActiveWindow", "DCCs"}, {"ActiveWindow", "Wallops"}, {"ActiveWindow", "SNotices"}}},
        {19, {{"DCC", "StartPort"}, {"DCC", "EndPort"}, {"DCC", "SendClose"}, {"DCC", "GetClose"},
              {"DCC", "ChatClose"}, {"DCC", "SendBeep"}, {"DCC", "GetBeep"}, {"DCC", "ChatBeep"}, {"DCC", "Path"},
              {"DCC", "PathNick"}}},
        {20, {{"Extras", "IgnoreExts"}, {"DCC", "FileReq"}, {"DISPLAY", "DCCFileMin"}, {"DCC", "Exists"}}},
        {21, {{"DISPLAY", "DCCChatMin"}, {"DCC", "ChatReq"}}},
    };
}

// Loads and saves each page over its own empty file, then compares values with the key table and
// key order with NinePages. Order is compared per section only: how a page interleaves two
// sections is not checked, since an ini file groups keys by section anyway.
TEST(NineOptionPages, AnEmptyFileGetsTheKeyTablesDefaultsInTheSaveOrder)
{
    // One root serves the whole loop, while every page gets a fresh profile, so no page sees keys
    // that an earlier one saved.
    DataRoot root;
    for (const PageKeys& page : NinePages()) {
        SCOPED_TRACE(OptionPages[page.Row].ListText);
        kvtest::TempProfile file("");
        // FrameClass makes a page without a parent here, so the unique_ptr is its sole owner and
        // deletes it at the end of the pass.
        std::unique_ptr<TOptGeneral> frame(OptionPages[page.Row].FrameClass(nullptr));
        frame->LoadFromProfile(file.Profile);
        frame->SaveToProfile(file.Profile);
        rtl::TIniFile ini(file.Profile.GetFileName());
        // Read after the save, as KeysOf needs the finished text.
        const std::string text = kvtest::ReadBytes(file.Profile.GetFileName());
        // Lower-casing the section merges its spellings. For row 10 "EXTRAS", "extras" and
        // "Extras" become one list: cancelawayonkeypress, restoreaway, useautoaway, autoawaydur,
        // aawaymsg. "pager" gets its own list of three.
        std::map<std::string, std::vector<std::string>> order; // by section, lower case
        for (const auto& [section, key] : page.Keys) {
            SCOPED_TRACE(std::string(section) + " " + key);
            std::string expected = TableDefault(section, key);
            // Matches the folder keys of both Logging and DCC, but not "PathNick", because the
            // whole name is compared.
            if (rtl::SameText(key, "Path")) // the folder is stored without its "/"
                expected = rtl::ExcludeTrailingPathDelimiter(expected);
            EXPECT_EQ(ini.ReadString(section, key, "<none>"), expected);
            order[rtl::LowerCase(section)].push_back(rtl::LowerCase(key));
        }
        // The lists must be equal, so a key the page writes into one of these sections without
        // being listed fails as well as a missing or misplaced one.
        for (const auto& [section, keys] : order)
            EXPECT_EQ(KeysOf(text, section), keys) << section;
        // The folders were made.
        EXPECT_TRUE(rtl::DirectoryExists(LogsFolder) || page.Row != 8);
        // Read as an implication: only the page at row 19 has to have made the downloads folder,
        // and for other rows the check passes whatever the folder's state.
        EXPECT_TRUE(rtl::DirectoryExists(DownloadsFolder) || page.Row != 19);
    }
}

// Three pages live side by side, each with its own DataRoot. They are destroyed in reverse order,
// so each puts back the folders of the one before it and the first restores the values from before
// the test.
TEST(NineOptionPages, DccKeysTheTableDecidedShowAsTheTableSays)
{
    // The table holds where the page's own column differed.
    PageOn<TOpDCCAll> dcc("");
    EXPECT_FALSE(dcc.page.CheckBox2->isChecked()); // GetBeep
    EXPECT_TRUE(dcc.page.CheckBox5->isChecked());  // GetClose
    PageOn<TOpChanOpts> logs("");
    EXPECT_FALSE(logs.page.CheckBox1->isChecked()); // TimeStampLogs
    EXPECT_TRUE(logs.page.CheckBox4->isChecked());  // StripCodes of channels
    PageOn<TOpUserConfig> pager("");
    EXPECT_EQ(pager.page.RzComboBox1->currentText(), NoSoundText); // [Pager] Sound
}

// ---- System Tray ------------------------------------------------------------------

TEST(SysTrayPage, AGoneIconKeepsItsNameUntilDefaultAndAChosenOneShows)
{
    // The picture and the stored name are separate: when the file cannot be found the page shows a
    // built-in icon, yet a save must write the user's path back unchanged. Otherwise opening the
    // options while a drive is absent would lose the setting.
    PageOn<TOpSysTray> p("[Display]\r\nICOFile=/nowhere/gone.ico\r\n[EXTRAS]\r\nMinToTray=1\r\n");
    EXPECT_TRUE(p.page.CheckBox3->isChecked());
    EXPECT_FALSE(p.page.Image1->pixmap().isNull()); // the built-in icon
    p.Save();
    EXPECT_EQ(p.Key("Display", "ICOFile"), "/nowhere/gone.ico");
    // An icon of the user's own, in each of the three forms.
    const std::string base = p.root.dir.path().toStdString() + "/tray";
    QPixmap red(32, 32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(base + ".png")));
    ASSERT_TRUE(red.save(QString::fromStdString(base + ".ico"), "ICO"));
    kvtest::WriteBytes(base + ".svg", "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'>"
                                      "<rect width='32' height='32' fill='#ff0000'/></svg>");
    // The same red square goes through three image loaders. Its middle pixel is compared because
    // it stays clear of any blending at the edges.
    for (const char* kind : {".png", ".ico", ".svg"}) {
        SCOPED_TRACE(kind);
        const std::string icon = base + kind;
        std::string title;
        // The lambda refers to icon and title, which live for one pass only. It is replaced in
        // each pass, and Button1 must not be clicked after the loop without a new chooser.
        p.page.Choosers.File = [&](const std::string& t, const std::string&, const std::string&) {
            title = t;
            return icon;
        };
        p.page.Button1->click();
        EXPECT_EQ(title, "Select Kelvarn Icon");
        EXPECT_EQ(p.page.Image1->pixmap().toImage().pixelColor(16, 16), QColor(Qt::red));
        p.Save();
        EXPECT_EQ(p.Key("Display", "ICOFile"), icon);
    }
    // Default must do two things: replace the red picture and empty the stored key, so that no
    // path to a built-in icon ends up in the profile.
    p.page.Button2->click();
    EXPECT_NE(p.page.Image1->pixmap().toImage().pixelColor(16, 16), QColor(Qt::red));
    p.Save();
    EXPECT_EQ(p.Key("Display", "ICOFile"), "");
}

// ---- Away and Pager ---------------------------------------------------------------

class PagerSounds : public ::testing::Test {
protected:
    // Sets up a sounds folder with one file at the top, one in a subfolder and one that is no
    // sound. The upper-case ".WAV" makes sure neither the extension filter nor the later file
    // lookup depends on case.
    void SetUp() override
    {
        sounds = dir.path().toStdString() + "/share-sounds/";
        QDir().mkpath(QString::fromStdString(sounds + "alsa"));
        kvtest::WriteBytes(sounds + "ring.WAV", "RIFF");
        kvtest::WriteBytes(sounds + "alsa/Front.wav", "RIFF");
        kvtest::WriteBytes(sounds + "notes.txt", "x");
        SetSoundsFolder(sounds);
    }
    // The sounds folder is set outside any page, so it is changed back here, while dir still
    // exists, to keep it from leaking into later tests.
    void TearDown() override { SetSoundsFolder(""); }
    QTemporaryDir dir;
    std::string sounds;
};

// Follows one combo box through its list, the placeholder text and browsing. A stored empty value
// is shown as "(None)", and a browsed file is shortened only when it lies inside the sounds
// folder.
TEST_F(PagerSounds, TheListTheNoneTextAndTheBrowsedNames)
{
    PageOn<TOpUserConfig> p("[Pager]\r\nSound=\r\n");
    QDir().mkpath(QString::fromStdString(BaseFolder + "Sounds"));
    kvtest::WriteBytes(BaseFolder + "Sounds/own.wav", "RIFF");
    // PageOn has already loaded once, before the user's own sound file existed, so the list has to
    // be built again.
    p.page.LoadFromProfile(p.file.Profile); // again, now with the data root's sounds
    QStringList items;
    for (int i = 0; i < p.page.RzComboBox1->count(); ++i)
        items << p.page.RzComboBox1->itemText(i);
    // The expected order is the two fixed entries, then the shared sounds by name relative to
    // their folder, then the user's own sounds with their full path. "notes.txt" must not show up.
    EXPECT_EQ(items, QStringList({"(None)", "(System Beep)", "ring.WAV", "alsa/Front.wav",
                                  QString::fromStdString(BaseFolder + "Sounds/own.wav")}));
    EXPECT_EQ(p.page.RzComboBox1->currentText(), "(None)");
    // With no sound selected there is nothing to play, even though the pager itself is not
    // switched off in this profile.
    EXPECT_FALSE(p.page.SpeedButton1->isEnabled());
    p.Save();
    EXPECT_EQ(p.Key("Pager", "Sound"), ""); // never the text "(None)"

    const std::pair<std::string, std::string> browsed[] = {
        {sounds + "alsa/Front.wav", "alsa/Front.wav"},
        {sounds + "ring.WAV", "ring.WAV"},
        {"/elsewhere/tone.wav", "/elsewhere/tone.wav"},
    };
    for (const auto& [chosen, shown] : browsed) {
        SCOPED_TRACE(chosen);
        // The init-capture copies the path because a structured binding cannot be captured by a
        // lambda before C++20. The chooser must be offered the sounds folder as its start each
        // time, even after a file from elsewhere was picked.
        p.page.Choosers.File = [&, file = chosen](const std::string&, const std::string&, const std::string& start) {
            EXPECT_EQ(start, sounds);
            return file;
        };
        p.page.Button1->click();
        EXPECT_EQ(p.page.RzComboBox1->currentText().toStdString(), shown);
        EXPECT_TRUE(p.page.SpeedButton1->isEnabled());
        p.Save();
        EXPECT_EQ(p.Key("Pager", "Sound"), shown);
    }
    // An empty text left behind comes back as "(None)".
    p.page.RzComboBox1->setCurrentText("");
    // setCurrentText does not send editingFinished, which Qt emits on Return or when the field
    // loses focus, so the test sends it by hand to trigger the page's clean-up.
    emit p.page.RzComboBox1->lineEdit()->editingFinished();
    EXPECT_EQ(p.page.RzComboBox1->currentText(), "(None)");
}

// The play button needs both a sound and an enabled pager. The profile has the sound and turns the
// pager off, so the second condition is tested by itself before the lookup of files begins.
TEST_F(PagerSounds, ThePlayButtonFindsTheFileAndFollowsThePager)
{
    PageOn<TOpUserConfig> p("[Pager]\r\nSound=ring.wav\r\nEnabled=0\r\n");
    EXPECT_EQ(p.page.RzComboBox1->currentText(), "ring.wav");
    EXPECT_FALSE(p.page.SpeedButton1->isEnabled()); // the pager is off
    for (QWidget* w : {static_cast<QWidget*>(p.page.RadioButton1), static_cast<QWidget*>(p.page.Button1)})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(Greyed(p.page.RzComboBox1));
    // CheckBox4 is the pager's switch; this click turns it on and the one at the end turns it off
    // again.
    p.page.CheckBox4->click();
    EXPECT_TRUE(p.page.SpeedButton1->isEnabled());
    p.page.SpeedButton1->click();
    EXPECT_EQ(p.page.LastPlayed, sounds + "ring.WAV"); // found without case
    // Lies outside the sounds folder, so it can only be found through its full path.
    const std::string outside = p.root.dir.path().toStdString() + "/far.wav";
    kvtest::WriteBytes(outside, "RIFF");
    p.page.RzComboBox1->setCurrentText(QString::fromStdString(outside));
    p.page.SpeedButton1->click();
    EXPECT_EQ(p.page.LastPlayed, outside);
    // Index 1 is the "(System Beep)" entry, which has no file; LastPlayed then records the entry's
    // text in place of a path.
    p.page.RzComboBox1->setCurrentIndex(1);
    p.page.SpeedButton1->click();
    EXPECT_EQ(p.page.LastPlayed, BeepSoundText);
    p.page.CheckBox4->click();
    EXPECT_FALSE(p.page.SpeedButton1->isEnabled());
}

TEST(AwayPage, AutoAwayRuleAndItsSpin)
{
    // The stored 500 is above the spin box's upper limit on purpose, and auto-away is off so that
    // its fields start out greyed.
    PageOn<TOpUserConfig> p("[extras]\r\nUseAutoAway=0\r\nAutoAwayDur=500\r\n[Pager]\r\nAlways=0\r\n");
    EXPECT_TRUE(p.page.RadioButton2->isChecked());
    EXPECT_EQ(p.page.RzSpinEdit1->value(), 500); // shown as stored
    EXPECT_TRUE(Greyed(p.page.RzSpinEdit1));
    EXPECT_TRUE(Greyed(p.page.Edit1));
    EXPECT_EQ(p.page.Edit1->text(), "Auto-away after %1");
    p.page.CheckBox1->click();
    EXPECT_TRUE(p.page.RzSpinEdit1->isEnabled());
    // One step up from 500 gives 240 and not 501: loading shows an out-of-range value untouched,
    // and the limit takes effect once the user changes it. That is why the save below stores
    // "240".
    p.page.RzSpinEdit1->stepBy(1);
    p.page.RadioButton1->click();
    p.Save();
    EXPECT_EQ(p.Key("extras", "AutoAwayDur"), "240");
    EXPECT_EQ(p.Key("extras", "UseAutoAway"), "1");
    EXPECT_EQ(p.Key("Pager", "Always"), "1");
}

// ---- DCC ----------------------------------------------------------------------------

TEST(DccSendPage, FoldersLoseTheirSeparatorAndAreMadeOrRefused)
{
    // The value ends in a backslash, then the line break. It is dropped like a trailing "/", so
    // profiles with Windows-style folders load without their separator too.
    PageOn<TOpDCCAll> p("[DCC]\r\nPath=/tmp/x\\\r\n");
    EXPECT_EQ(p.page.RzButtonEdit1->text(), "/tmp/x");
    const std::string base = p.root.dir.path().toStdString();
    kvtest::WriteBytes(base + "/afile", "x");
    struct Row {
        std::string typed, stored;
        bool refused;
    };
    // Typed text is trimmed, loses every trailing separator and is then made with its parents:
    // "/new//" is stored as "/new". An empty field is allowed and makes no folder. A path that is
    // a file, or lies below one, cannot become a folder and is refused.
    const Row rows[] = {
        {base + "/new/deeper/", base + "/new/deeper", false},
        {base + "/new//", base + "/new", false},
        {" " + base + "/spaced ", base + "/spaced", false},
        {"", "", false},
        {base + "/afile", "", true},
        {base + "/afile/under", "", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        // Puts a known value in place before each row, so a refused save can be shown to leave the
        // key alone and an accepted one to have replaced it, even by an empty value.
        p.file.Profile.WriteString("DCC", "Path", "kept");
        p.page.RzButtonEdit1->setText(QString::fromStdString(r.typed));
        if (r.refused) {
            // The message quotes the trimmed path, not the raw text from the field.
            EXPECT_EQ(kvtest::MessageOf<EOptionPageError>([&] { p.Save(); }),
                      "Put Downloaded Files Here: the folder '" + rtl::Trim(r.typed) + "' cannot be made");
            EXPECT_EQ(p.Key("DCC", "Path"), "kept");
        } else {
            p.Save();
            EXPECT_EQ(p.Key("DCC", "Path"), r.stored);
            EXPECT_TRUE(r.stored.empty() || rtl::DirectoryExists(r.stored));
        }
    }
    std::string title, start;
    // An empty return value stands for a cancelled dialog, so the field has to keep "/var". The
    // chooser is given the field's current text as its start.
    p.page.Choosers.Folder = [&](const std::string& t, const std::string& s) {
        title = t;
        start = s;
        return std::string();
    };
    p.page.RzButtonEdit1->setText("/var");
    p.page.Button1->click();
    EXPECT_EQ(title, "Select Downloads Folder");
    EXPECT_EQ(start, "/var");
    EXPECT_EQ(p.page.RzButtonEdit1->text(), "/var"); // cancelled
    p.page.Button2->click();
    EXPECT_EQ(p.page.RzButtonEdit1->text().toStdString(), BaseFolder + "Downloads");
}

// Both keys hold 7, for which neither group has a button, so nothing is checked. The two are then
// saved differently: FileReq falls back to "2", while Exists keeps its "7".
TEST(DccFilePage, ChoicesOutsideTheGroupsAndTheMinimizeRule)
{
    PageOn<TOpDCCFiles> p("[DCC]\r\nFileReq=7\r\nExists=7\r\n");
    for (QRadioButton* r : {p.page.RadioButton1, p.page.RadioButton3, p.page.RadioButton2, p.page.RadioButton6,
                            p.page.RadioButton5, p.page.RadioButton4})
        EXPECT_FALSE(r->isChecked());
    // The minimize box depends on the request choice. It is disabled with no choice made, enabled
    // by RadioButton2 and disabled again by RadioButton1.
    EXPECT_FALSE(p.page.CheckBox1->isEnabled());
    p.Save();
    EXPECT_EQ(p.Key("DCC", "FileReq"), "2");
    EXPECT_EQ(p.Key("DCC", "Exists"), "7");
    p.page.RadioButton2->click();
    EXPECT_TRUE(p.page.CheckBox1->isEnabled());
    p.page.RadioButton1->click();
    EXPECT_FALSE(p.page.CheckBox1->isEnabled());
    // Belongs to the other group: clicking it must not undo RadioButton1, which is why FileReq is
    // still saved as "0" next to Exists as "1".
    p.page.RadioButton5->click();
    p.page.Edit1->setText("exe; bat");
    p.Save();
    EXPECT_EQ(p.Key("DCC", "FileReq"), "0");
    EXPECT_EQ(p.Key("DCC", "Exists"), "1");
    EXPECT_EQ(p.Key("EXTRAS", "IgnoreExts"), "exe; bat");
}

// Unlike FileReq on the file page, an unknown ChatReq is written back as it was: 7 stays "7". The
// rows with 1 and 2 show that known values survive an untouched load and save as well.
TEST(DccChatPage, ARequestChoiceOutsideTheGroupStays)
{
    const std::pair<const char*, const char*> rows[] = {{"7", "7"}, {"1", "1"}, {"2", "2"}};
    for (const auto& [stored, saved] : rows) {
        SCOPED_TRACE(stored);
        PageOn<TOpDCCChat> p(std::string("[DCC]\r\nChatReq=") + stored + "\r\n[DISPLAY]\r\nDCCChatMin=0\r\n");
        EXPECT_FALSE(p.page.CheckBox1->isChecked());
        p.Save();
        EXPECT_EQ(p.Key("DCC", "ChatReq"), saved);
        EXPECT_EQ(p.Key("DISPLAY", "DCCChatMin"), "0");
    }
}

// ---- Assorted -------------------------------------------------------------------

// The desktop's default browser, as xdg-settings reads it from the test's
// own XDG folders.
void SetDesktopBrowser(const std::string& name)
{
    // Both XDG variables must be set before this is called, because a std::string cannot be built
    // from the null pointer getenv returns for a missing one.
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    const std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
    QDir().mkpath(QString::fromStdString(config));
    QDir().mkpath(QString::fromStdString(data));
    // Two files are needed: this one maps the http and https schemes to a desktop entry, and the
    // entry below supplies the name that the page displays. Its Exec is /bin/true, so launching it
    // would open nothing.
    kvtest::WriteBytes(config + "/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=kvtest-web.desktop\n"
                                                  "x-scheme-handler/https=kvtest-web.desktop\n");
    kvtest::WriteBytes(data + "/kvtest-web.desktop", "[Desktop Entry]\nType=Application\nName=" + name +
                                                         "\nExec=/bin/true %u\nMimeType=x-scheme-handler/http;\n");
}

// The desktop's browser is display only. Its name goes to the label's tool tip while the key stays
// empty, so the client keeps following the desktop if the user changes the browser there. Only a
// file picked through the chooser is stored.
TEST(AssortedPage, TheDesktopsBrowserIsShownAndNeverPinned)
{
    ASSERT_TRUE(rtl::FileExists("/usr/bin/xdg-settings")) << "xdg-settings (xdg-utils) is missing";
    SetDesktopBrowser("Kvtest Web");
    PageOn<TOpApplication> p("[urls]\r\n[EXTRAS]\r\nURLNewWindow=0\r\n");
    // The page asks without waiting; the answer comes later.
    EXPECT_TRUE(kvtest::WaitFor([&] { return !p.page.ShownDefault().empty(); }));
    EXPECT_EQ(p.page.Label2->toolTip(), "Kvtest Web");
    EXPECT_FALSE(p.page.CheckBox9->isChecked());
    p.Save();
    EXPECT_EQ(p.Key("urls", "browser"), "");
    // A chosen one is stored, and kept by later loads and saves.
    p.page.Choosers.File = [](const std::string& title, const std::string&, const std::string&) {
        EXPECT_EQ(title, "Select Default Webbrowser");
        return std::string("/usr/bin/true");
    };
    p.page.Button1->click();
    EXPECT_EQ(p.page.Label2->toolTip(), "/usr/bin/true");
    p.Save();
    EXPECT_EQ(p.Key("urls", "browser"), "/usr/bin/true");
    // A second page over the same file proves that the choice is read back from the profile and
    // not just remembered by the first page.
    TOpApplication again(nullptr);
    again.LoadFromProfile(p.file.Profile);
    again.SaveToProfile(p.file.Profile);
    EXPECT_EQ(p.Key("urls", "browser"), "/usr/bin/true");
}

TEST(AssortedPage, WithoutTheDesktopsAnswerXdgOpenIsShown)
{
    // Copied into a string before PATH is changed, because setenv may invalidate the text that
    // getenv points to.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", "/nonexistent", 1);
    // Asked twice while PATH leads nowhere: here through the direct function, and below through
    // the page, which learns its answer later. PATH is put back only after the page has its
    // answer, so both take the fallback.
    const std::string shown = DefaultBrowserPath();
    // The page's own question fails to start the same way.
    TOpApplication page(nullptr);
    kvtest::TempProfile file("");
    page.LoadFromProfile(file.Profile);
    EXPECT_TRUE(kvtest::WaitFor([&] { return !page.ShownDefault().empty(); }));
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(shown, "xdg-open");
    EXPECT_EQ(page.Label2->toolTip(), "xdg-open");
}

// ---- Taskbar --------------------------------------------------------------------

TEST(TaskbarPage, DockSortLooksAndColoursOfTheSample)
{
    // Colour 2 is the only one stored, which lets the test tell a value read from the file from
    // one filled in by default, such as colour 0. The nick is there because the sample shows it as
    // a caption.
    PageOn<TOpTaskbar> p("[DISPLAY]\r\nTaskBarBottom=3\r\nTaskSort=0\r\nTaskbarFlat=0\r\n[TaskCols]\r\n2=255\r\n"
                         "[IRC]\r\nnick=sampler\r\n");
    EXPECT_EQ(p.page.ComboBox1->currentText(), "Right");
    EXPECT_EQ(p.page.ComboBox2->currentText(), "Don't Sort");
    EXPECT_FALSE(p.page.Sample->Flat());
    EXPECT_EQ(p.page.ComboBox3->currentText(), "Switchbar Color");
    ASSERT_EQ(p.page.Sample->List().Count(), 3);
    EXPECT_EQ(p.page.Sample->List()[2]->Caption, "sampler"); // sorted by kind
    EXPECT_EQ(SwitchBarColoursOf(*p.page.Sample)[2], 255);
    EXPECT_EQ(SwitchBarColoursOf(*p.page.Sample)[0], SwitchBarColourDefault(0));
    // The sample follows the check boxes at once, before any save.
    p.page.CheckBox1->click();
    p.page.CheckBox4->click();
    EXPECT_TRUE(p.page.Sample->Flat());
    EXPECT_TRUE(p.page.Sample->StretchButtons());

    // A cancelled colour dialog changes nothing; a chosen colour goes to
    // the swatch and the sample.
    p.page.ComboBox3->setCurrentIndex(10);
    // The combo box index is also the colour's number in TaskCols, so index 10 shows colour 10,
    // whose default is the number compared here.
    EXPECT_EQ(ControlColour(p.page.Edit1), platform::ColorToQColor(6956042));
    int32_t offered = -1;
    // Returning false means cancelled, and the page must then ignore the second argument. offered
    // starts at -1 so that a chooser that was never called would be noticed.
    p.page.Choosers.Colour = [&](int32_t start, int32_t&) {
        offered = start;
        return false;
    };
    p.page.Button1->click();
    EXPECT_EQ(offered, 6956042);
    EXPECT_EQ(SwitchBarColoursOf(*p.page.Sample)[10], 6956042);
    p.page.Choosers.Colour = [](int32_t, int32_t& chosen) {
        chosen = platform::RGB(1, 2, 3);
        return true;
    };
    p.page.Button1->click();
    EXPECT_EQ(ControlColour(p.page.Edit1), QColor(1, 2, 3));
    p.Save();
    // The colour is stored as a decimal number under its index. Colour 2, never touched, must be
    // written back as the 255 it was loaded with.
    EXPECT_EQ(p.Key("TaskCols", "10"), std::to_string(platform::RGB(1, 2, 3)));
    EXPECT_EQ(p.Key("TaskCols", "2"), "255");
    EXPECT_EQ(p.Key("DISPLAY", "TaskBarBottom"), "3");
    EXPECT_EQ(p.Key("DISPLAY", "TaskbarFlat"), "1");
    EXPECT_EQ(p.Key("DISPLAY", "TaskStretch"), "1");
    // "Default Colours" puts back the defaults the main window uses too.
    p.page.Button2->click();
    // The reset covers all the colours, not just the one on show, and takes the list back to its
    // first entry. The 255 loaded for colour 2 is gone too, as the comparison with the full
    // default set shows.
    EXPECT_EQ(p.page.ComboBox3->currentIndex(), 0);
    EXPECT_EQ(SwitchBarColoursOf(*p.page.Sample), DefaultSwitchBarColours());
    p.Save();
    EXPECT_EQ(ReadSwitchBarColours(p.file.Profile), DefaultSwitchBarColours());
}

// ---- Logging and Finger ---------------------------------------------------------

TEST(LoggingPage, EachKindKeepsItsOwnSwitchesAndTheFolderLosesItsSeparator)
{
    // CheckBox3 and CheckBox4 are shared by the kinds in the list, so the page has to remember the
    // state per kind and swap it when the row changes. Rows 0, 1 and 3 are channels, queries and
    // status. The lower-case [def_chan] must be found as DEF_CHAN.
    PageOn<TOpChanOpts> p("[Logging]\r\nPath=/tmp/logs\\\r\n[DEF_QUERY]\r\nLogging=1\r\n[def_chan]\r\nStripCodes=0\r\n");
    EXPECT_EQ(p.page.Edit1->text(), "/tmp/logs");
    EXPECT_EQ(p.page.ListBox1->currentRow(), 0);
    EXPECT_FALSE(p.page.CheckBox3->isChecked());
    EXPECT_FALSE(p.page.CheckBox4->isChecked());
    p.page.ListBox1->setCurrentRow(1);
    EXPECT_TRUE(p.page.CheckBox3->isChecked());
    p.page.CheckBox3->click(); // queries off
    p.page.ListBox1->setCurrentRow(3);
    p.page.CheckBox3->click(); // status on
    p.page.ListBox1->setCurrentRow(0);
    EXPECT_FALSE(p.page.CheckBox3->isChecked());
    // With no row selected the click has no kind to apply to. StripCodes of the channels, the last
    // kind shown, must still be saved as "0".
    p.page.ListBox1->setCurrentRow(-1);
    p.page.CheckBox4->click(); // no kind: nothing
    p.page.Edit2->clear();
    p.page.Button2->click();
    EXPECT_EQ(p.page.Edit2->text(), "$logfile $+ .log");
    const std::string logs = p.root.dir.path().toStdString() + "/my logs/";
    p.page.Edit1->setText(QString::fromStdString(logs));
    p.Save();
    EXPECT_EQ(p.Key("DEF_QUERY", "Logging"), "0");
    EXPECT_EQ(p.Key("STATUS", "Logging"), "1");
    EXPECT_EQ(p.Key("DEF_CHAN", "StripCodes"), "0");
    EXPECT_EQ(p.Key("Logging", "Path"), rtl::ExcludeTrailingPathDelimiter(logs));
    EXPECT_TRUE(rtl::DirectoryExists(logs));
    // A folder below the profile file itself can never be made, so this forces the refusal without
    // relying on access rights.
    p.page.Edit1->setText(QString::fromStdString(p.file.Profile.GetFileName() + "/logs"));
    EXPECT_THROW(p.Save(), EOptionPageError);
}

TEST(LoggingPage, EditOpensTheFingerFileAsALocalFile)
{
    PageOn<TOpChanOpts> p("[Extras]\r\nFingerFile=/srv/finger.ini\r\n");
    // The recorder stands in for the desktop, so nothing is opened for real. It is declared before
    // the object that installs it and so outlives it.
    kvtest::RecordingLauncher launcher;
    kvtest::LauncherInstall install(launcher);
    kvtest::WriteBytes(p.root.dir.path().toStdString() + "/finger.ini", "[default]\r\n");
    const std::string mine = p.root.dir.path().toStdString() + "/finger.ini";
    p.page.Choosers.File = [&](const std::string& title, const std::string&, const std::string& start) {
        EXPECT_EQ(title, "Select Finger File");
        EXPECT_EQ(start, "/srv/finger.ini");
        return mine;
    };
    p.page.Button3->click();
    EXPECT_EQ(p.page.Edit3->text().toStdString(), mine);
    p.page.Button4->click();
    // A path must go to the launcher as a file, not as a URL; the recorder keeps the two apart.
    EXPECT_TRUE(launcher.URLs.empty());
    ASSERT_EQ(launcher.Files.size(), 1u);
    EXPECT_EQ(launcher.Files[0], mine);
    // The default name is the file the finger server reads.
    p.page.Edit3->setText("finger.txt");
    kvtest::WriteBytes(FingerReplyFileOf("finger.txt"), "[default]\r\n");
    p.page.Button4->click();
    ASSERT_EQ(launcher.Files.size(), 2u);
    EXPECT_EQ(launcher.Files[1], FingerReplyFileOf("finger.txt"));
}

// ---- Text -------------------------------------------------------------------------

TEST(TextPage, TheCopyTheDefaultsAndTheSpeechText)
{
    // One edit field serves the whole list of texts, with row 0 for join and row 2 for quit. The
    // page works on its own copy: an edit goes there when another row is selected, and reaches the
    // profile only on a save.
    PageOn<TOpStrings> p("[IRCStrings]\r\njoin=J $nick\r\nspeech=S $nick\r\n[ActiveWindow]\r\nWhois=0\r\n"
                         "[EXTRAS]\r\nPrivateInActive=1\r\n");
    EXPECT_EQ(p.page.Edit1->text(), "J $nick");
    EXPECT_TRUE(p.page.CheckBox2->isChecked());
    EXPECT_FALSE(p.page.CheckBox4->isChecked());
    p.page.ListBox1->setCurrentRow(2);
    EXPECT_EQ(p.page.Edit1->text().toStdString(), DefaultEventTexts.Quit);
    p.page.Edit1->setText("Q $nick");
    p.page.ListBox1->setCurrentRow(0);
    // Resets the selected text only, so the quit text changed just before must still be there when
    // row 2 is selected again.
    p.page.Button1->click(); // the join text's default
    EXPECT_EQ(p.page.Edit1->text().toStdString(), DefaultEventTexts.Join);
    p.page.ListBox1->setCurrentRow(2);
    EXPECT_EQ(p.page.Edit1->text(), "Q $nick");
    p.Save();
    EXPECT_EQ(p.Key("IRCStrings", "quit"), "Q $nick");
    EXPECT_EQ(p.Key("IRCStrings", "join"), DefaultEventTexts.Join);
    // The speech text was not edited, and the save must carry it through as loaded.
    EXPECT_EQ(p.Key("IRCStrings", "speech"), "S $nick");
    EXPECT_EQ(p.file.Profile.EventTexts().Quit, "Q $nick"); // at once
    EXPECT_EQ(p.Key("ActiveWindow", "Whois"), "0");
    // "Factory Settings" also puts back the speech text.
    p.page.Button2->click();
    EXPECT_EQ(p.page.Edit1->text().toStdString(), DefaultEventTexts.Quit);
    // Unlike Button1, this resets the whole set in the copy, including texts that are not on show,
    // and refreshes the field for the row still selected.
    EXPECT_EQ(p.page.Texts(), DefaultEventTexts);
    // Turns the box off: it was still on from the loaded 1, so the factory reset of the texts had
    // left the check boxes alone.
    p.page.CheckBox2->click();
    p.Save();
    EXPECT_EQ(p.Key("IRCStrings", "speech"), DefaultEventTexts.Speech);
    EXPECT_EQ(p.Key("EXTRAS", "PrivateInActive"), "0");
}

// ---- the dialog -------------------------------------------------------------------

TEST(NineOptionPages, OptionsDccOpensTheDccPageAndNoPageRaisesOnAnEmptyProfile)
{
    // The names lead to the same row numbers that NinePages uses, so a page that moves in the
    // table breaks this check first.
    EXPECT_EQ(OptionsPageIndex("dcc"), 19);
    EXPECT_EQ(OptionsPageIndex("dccchat"), 21);
    DataRoot root;
    // DataRoot does not set this folder, so it is pointed into the temporary root here, before the
    // dialog is built and looks for profiles.
    ProfilesFolder = BaseFolder + "Profiles/";
    QDir().mkpath(QString::fromStdString(ProfilesFolder));
    TFrmOptionsHolder dialog;
    dialog.SetStartPage(OptionsPageIndex("dcc"));
    dialog.show();
    QApplication::processEvents();
    EXPECT_NE(qobject_cast<TOpDCCAll*>(dialog.Frame(19)), nullptr);
    for (const PageKeys& page : NinePages()) {
        // Selecting a row is what brings up its page, so after this loop the dialog holds a frame
        // for each of these pages and OkClick has them all to save.
        dialog.ListBox1->setCurrentRow(page.Row);
        ASSERT_NE(dialog.Frame(page.Row), nullptr) << page.Row;
        // The page in the dialog at the dialog's own size.
        QApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(QString::fromStdString(std::string(KV_BUILD_DIR) + "/options-dialog-" +
                                                              std::to_string(page.Row) + ".png")));
        // If a page needs more height than its holder offers, its lower controls would be cut off.
        EXPECT_LE(dialog.Frame(page.Row)->minimumSizeHint().height(), dialog.FrameHolder->height()) << page.Row;
        // The header's title and description are whole and apart.
        for (QLabel* l : {dialog.Label23, dialog.Label24})
            EXPECT_GE(l->width(), l->sizeHint().width()) << page.Row << ": " << l->text().toStdString();
        // Strictly less, so the title ends before the description begins. The geometry is valid
        // only after processEvents has let the layout settle.
        EXPECT_LT(dialog.Label23->geometry().right(), dialog.Label24->geometry().left()) << page.Row;
    }
    // Every page saves into the profile that had no file.
    dialog.OkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    rtl::TIniFile ini(ProfilesFolder + "Default.dat");
    EXPECT_EQ(ini.ReadString("DCC", "StartPort", ""), "1024");
    EXPECT_EQ(ini.ReadString("Pager", "Sound", "<none>"), "");
    EXPECT_EQ(ini.ReadString("urls", "browser", "<none>"), "");
}

// ---- pictures -------------------------------------------------------------------

TEST(NineOptionPages, Pictures)
{
    DataRoot root;
    kvtest::TempProfile file("[IRC]\r\nnick=pictured\r\n[Display]\r\nICOFile=\r\n");
    for (const PageKeys& page : NinePages()) {
        std::unique_ptr<TOptGeneral> frame(OptionPages[page.Row].FrameClass(nullptr));
        frame->LoadFromProfile(file.Profile);
        // The pages are pictured at one fixed size, and the width check below makes sure that none
        // of them needs more than these 357 pixels.
        frame->resize(357, 321);
        frame->show();
        QApplication::processEvents();
        const QString png = QString::fromStdString(std::string(KV_BUILD_DIR) + "/option-page-" +
                                                   std::to_string(page.Row) + ".png");
        EXPECT_TRUE(frame->grab().save(png)) << png.toStdString();
        EXPECT_LE(frame->minimumSizeHint().width(), 357) << page.Row;
        if (page.Row != 13)
            continue;
        // The cast is unchecked and relies on row 13 of OptionPages making a TOpTaskbar; the row
        // number above has to follow if the table changes.
        auto* taskbar = static_cast<TOpTaskbar*>(frame.get());
        for (bool flat : {true, false}) {
            // Clicks only when the state differs, so each picture shows the look in its name
            // whatever the default is. A click, not setChecked, goes the way a user would.
            if (taskbar->CheckBox1->isChecked() != flat)
                taskbar->CheckBox1->click();
            QApplication::processEvents();
            const QString sample = QString::fromStdString(std::string(KV_BUILD_DIR) + "/taskbar-sample-" +
                                                          (flat ? "flat" : "raised") + ".png");
            EXPECT_TRUE(taskbar->Sample->grab().save(sample));
        }
    }
}

} // namespace
