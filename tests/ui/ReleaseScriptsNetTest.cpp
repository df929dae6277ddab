// The release's script units in a fresh data folder, with the main window on
// a real ngircd and a raw second client (the watcher) in #kv: they load
// without an error line, a right-click on a nick shows the nick menu, and each
// entry sends what it says.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <functional>

#include "ScriptHostNetFixture.h"
#include "core/userprofile.h"
#include "rtl/IniFiles.h"
#include "dialogs/OpScriptsSource.h"
#include "extension/ScriptUnit.h"
#include "extension/kelvIRCScript.h"
#include "extension/kelvIRCScriptWindows.h"
#include "support/RecordingLauncher.h"
#include "ui/DCCSndDlg.h"
#include "ui/FrmChannelListSource.h"
#include "ui/FrmListOptionsSource.h"
#include "ui/FtmIRCSource.h"
#include "ui/MainWindowLink.h"
#include "utils/Global.h"
#include "ui/KNickList.h"

namespace {

using scriptnet::ConsoleText;
using scriptnet::Contains;
using scriptnet::kNetTimeout;

constexpr const char* ReleaseUnits[] = {"kelvarn.ops", "events.ops", "extras.ops", "menus.ops"};

void Settle()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The entry of Menu (or of its sub-menus) with that caption.
QAction* Entry(QMenu* menu, const QString& caption)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == caption)
            return a;
        if (a->menu())
            if (QAction* found = Entry(a->menu(), caption))
                return found;
    }
    return nullptr;
}

QStringList Captions(QMenu* menu)
{
    QStringList r;
    for (QAction* a : menu->actions())
        r << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return r;
}

class ReleaseScripts : public scriptnet::ScriptHostNet {
protected:
    void WriteReleaseScripts()
    {
        for (const char* unit : ReleaseUnits) {
            QFile file(QDir(KV_DATA_DIR "/scripts").filePath(unit));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << unit;
            WriteScript(unit, file.readAll().toStdString());
        }
    }
    void StartWithReleaseScripts()
    {
        ASSERT_NO_FATAL_FAILURE(WriteReleaseScripts());
        StartWith("kelvarn.ops");
    }
    TKNickList* NickList() const { return static_cast<TFrmChannel*>(channel_)->NickList; }
    // Some line the watcher received after Mark holds Needle.
    bool WatcherSees(size_t mark, const std::string& needle)
    {
        return kvtest::WaitFor([&] { return watcher_.Seen().find(needle, mark) != std::string::npos; }, kNetTimeout);
    }
    // Clicks the nick menu's entry with the watcher selected, and waits for
    // the watcher to see each of Needles.
    void Click(const QString& caption, const std::vector<std::string>& needles)
    {
        SCOPED_TRACE(caption.toStdString());
        // As a right-click on the nick list does (a DCC chat took the front).
        channel_->BringUp();
        Settle();
        NickList()->SelectNick("watcher");
        QAction* entry = Entry(frm_->NickPopup, caption);
        ASSERT_NE(entry, nullptr);
        const size_t mark = watcher_.Seen().size();
        entry->trigger();
        for (const std::string& needle : needles)
            EXPECT_TRUE(WatcherSees(mark, needle)) << needle << "\n" << watcher_.Seen().substr(mark);
    }
    // The watcher is back in #kv and in the client's nick list.
    void Rejoin()
    {
        watcher_.Send("JOIN #kv");
        ASSERT_TRUE(kvtest::WaitFor([&] { return NickList()->NickIndex("watcher") >= 0; }, kNetTimeout));
    }
};

TEST_F(ReleaseScripts, TheyLoadWithoutAnErrorAndFillTheMenus)
{
    ASSERT_NO_FATAL_FAILURE(StartWithReleaseScripts());
    Settle();
    for (const TFtmIRC* form : {static_cast<const TFtmIRC*>(StatusWindowOf(server_)), static_cast<const TFtmIRC*>(channel_)})
        for (const char* bad : {"* Script", "* Error"})
            EXPECT_FALSE(Contains(ConsoleText(form), bad)) << ConsoleText(form);
    // Procedures of each unit are there.
    for (const char* procedure : {"Initialize", "OnPrivMsg", "Slap", "MenuWhois"})
        EXPECT_TRUE(frm_->Scripts().HasScriptProcedure(procedure)) << procedure;

    EXPECT_EQ(Captions(frm_->NickPopup), (QStringList{"&Whois", "&Query", "&CTCP", "&DCC", "-", "C&ontrol", "&Ignore"}));
    EXPECT_EQ(Captions(Entry(frm_->NickPopup, "C&ontrol")->menu()),
              (QStringList{"&Op", "D&eop", "&Voice", "Devo&ice", "-", "&Kick", "&Ban", "Kick && B&an"}));
    EXPECT_EQ(Captions(frm_->ChanPopup),
              (QStringList{"Channel &Properties...", "Channel &List...", "Add to &Favourites"}));
    EXPECT_EQ(Captions(frm_->QueryPopup), (QStringList{"&Whois", "&CTCP", "&DCC", "-", "&Ignore"}));
    EXPECT_EQ(Captions(frm_->DCCPopup), (QStringList{"&Whois", "&CTCP", "&Send File..."}));
    EXPECT_EQ(Captions(frm_->StatusPopup),
              (QStringList{"Channel &List...", "Server &Links", "&Message of the Day"}));

    // The channel's entries: its properties open beside it, and the channel
    // goes into the favourites at once.
    Entry(frm_->ChanPopup, "Channel &Properties...")->trigger();
    Settle();
    QWidget* properties = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("TFrmWinOptions") && w->isVisible())
            properties = w;
    ASSERT_NE(properties, nullptr);
    properties->close();
    Settle();
    Entry(frm_->ChanPopup, "Add to &Favourites")->trigger();
    Settle();
    rtl::TStringList favourites;
    server_->GetProfile()->Ini()->ReadSectionValues("ChanFolder", favourites);
    EXPECT_TRUE(Contains(favourites.Text(), "=#kv|")) << favourites.Text();

    // Loading the script again replaces its entries rather than adding more.
    ASSERT_TRUE(frm_->Scripts().LoadScript("kelvarn.ops", false, false));
    EXPECT_EQ(frm_->NickPopup->actions().size(), 7);
    EXPECT_EQ(frm_->ChanPopup->actions().size(), 3);
}

TEST_F(ReleaseScripts, EachEntryOfTheNickMenuSendsWhatItSays)
{
    ASSERT_NO_FATAL_FAILURE(StartWithReleaseScripts());
    ASSERT_TRUE(kvtest::WaitFor([&] { return NickList()->NickIndex("watcher") >= 0; }, kNetTimeout));
    // The watcher came first, so it is the channel's operator; it makes the
    // client one too.
    watcher_.Send("MODE #kv +o kvscript");
    ASSERT_TRUE(watcher_.WaitFor(" MODE #kv +o kvscript"));
    // The server tells the client in its own time.
    ASSERT_TRUE(kvtest::WaitFor(
        [&] {
            const int me = NickList()->NickIndex("kvscript");
            return me >= 0 && NickList()->Nick(me)->DisplayText() == "@kvscript";
        },
        kNetTimeout));
    Settle();

    // A right-click on the watcher's row selects it and shows the menu.
    NickList()->SelectNick("kvscript");
    const QRect row = NickList()->visualRect(NickList()->model()->index(NickList()->NickIndex("watcher"), 0));
    ASSERT_TRUE(row.isValid());
    QTest::mousePress(NickList()->viewport(), Qt::RightButton, {}, row.center());
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, row.center(), NickList()->viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(NickList()->viewport(), &menuEvent);
    QTest::mouseRelease(NickList()->viewport(), Qt::RightButton, {}, row.center());
    Settle();
    QMenu* popup = frm_->NickPopup;
    ASSERT_TRUE(popup->isVisible());
    ASSERT_TRUE(popup->grab().save(QDir(KV_BUILD_DIR).filePath("release-nickpopup.png")));
    EXPECT_EQ(kelvscript::GetSelectedUsers(*server_, "#kv"), "watcher\r\n");

    // Whois, clicked on the shown menu: the server's answer is shown.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(Entry(popup, "&Whois")).center());
    Settle();
    EXPECT_TRUE(kvtest::WaitFor(
        [&] {
            return Contains(ConsoleText(StatusWindowOf(server_)) + ConsoleText(channel_), "~watcher@");
        },
        kNetTimeout));

    struct Row {
        const char* caption;
        std::vector<std::string> seen;
    };
    const Row rows[] = {
        {"&Version", {" PRIVMSG watcher :\x01VERSION\x01"}},
        {"&Ping", {" PRIVMSG watcher :\x01PING "}},
        {"&Chat", {" PRIVMSG watcher :\x01" "DCC CHAT chat "}},
        {"D&eop", {" MODE #kv -o watcher"}},
        {"&Op", {" MODE #kv +o watcher"}},
        {"&Voice", {" MODE #kv +v watcher"}},
        {"Devo&ice", {" MODE #kv -v watcher"}},
        {"&Ban", {" MODE #kv +b *!*watcher@"}},
    };
    for (const Row& r : rows)
        Click(r.caption, r.seen);
    // The watcher lifts the ban, so that it can come back after the kick.
    const std::string& seen = watcher_.Seen();
    const size_t at = seen.rfind(" MODE #kv +b ");
    ASSERT_NE(at, std::string::npos);
    const std::string mask = seen.substr(at + 13, seen.find_first_of("\r\n ", at + 13) - at - 13);
    const size_t unbanned = seen.size();
    watcher_.Send("MODE #kv -b " + mask);
    ASSERT_TRUE(WatcherSees(unbanned, " MODE #kv -b " + mask));

    Click("&Kick", {" KICK #kv watcher"});
    ASSERT_NO_FATAL_FAILURE(Rejoin());

    // Query opens the private chat; Send File the file dialog for the nick.
    NickList()->SelectNick("watcher");
    Entry(popup, "&Query")->trigger();
    TWindow* query = nullptr;
    ASSERT_TRUE(kvtest::WaitFor([&] { return (query = server_->Windows->FindWindow("watcher")) != nullptr; }));
    EXPECT_EQ(query->Kind, wkQuery);
    channel_->BringUp();
    Settle();
    NickList()->SelectNick("watcher");
    Entry(popup, "&Send File...")->trigger();
    // The script's command opens the dialog on a later turn of the loop.
    TDCCSendDialog* send = nullptr;
    ASSERT_TRUE(kvtest::WaitFor([&] {
        send = qobject_cast<TDCCSendDialog*>(QApplication::activeModalWidget());
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TDCCSendDialog*>(w); !send && d && d->isVisible())
                send = d;
        return send != nullptr;
    }));
    send->reject();
    Settle();

    // Ignore adds the watcher's mask to the profile's list.
    channel_->BringUp();
    Settle();
    NickList()->SelectNick("watcher");
    Entry(popup, "&Ignore")->trigger();
    ASSERT_TRUE(kvtest::WaitFor([&] { return Contains(ConsoleText(channel_), "to ignore list"); }, kNetTimeout));
    EXPECT_TRUE(Contains(ConsoleText(channel_), "* Added *!*watcher@"));

    Click("Kick && B&an", {" MODE #kv +b *!*watcher@", " KICK #kv watcher"});
}

TEST_F(ReleaseScripts, TheScriptsCommandsAndAwayNotices)
{
    ASSERT_NO_FATAL_FAILURE(StartWithReleaseScripts());
    size_t mark = watcher_.Seen().size();
    Type("/slap watcher");
    EXPECT_TRUE(WatcherSees(mark, " PRIVMSG #kv :\x01" "ACTION slaps watcher around a bit with a large trout\x01"));
    Type("/slap");
    EXPECT_TRUE(Contains(ConsoleText(channel_), "* /slap Nickname"));

    // Away, the first private message of a person is answered once.
    Type("/away gone fishing");
    ASSERT_TRUE(kvtest::WaitFor([&] { return kelvscript::AmAway(*server_); }, kNetTimeout));
    mark = watcher_.Seen().size();
    watcher_.Send("PRIVMSG kvscript :are you there?");
    ASSERT_TRUE(WatcherSees(mark, " NOTICE watcher :I am away: gone fishing"));
    watcher_.Send("PRIVMSG kvscript :hello?");
    // The client answers in order: once the version is back, so is all else.
    watcher_.Send("PRIVMSG kvscript :\x01VERSION\x01");
    ASSERT_TRUE(WatcherSees(mark, "\x01VERSION "));
    const std::string after = watcher_.Seen().substr(mark);
    EXPECT_EQ(after.find("I am away"), after.rfind("I am away")) << after;

    // /hop leaves the channel and comes back; the messages opened a query,
    // so the channel is brought to the front first.
    channel_->BringUp();
    Settle();
    ASSERT_EQ(frm_->LastChatWindow(), channel_);
    mark = watcher_.Seen().size();
    Type("/hop");
    EXPECT_TRUE(WatcherSees(mark, " PART #kv"));
    EXPECT_TRUE(WatcherSees(mark, " JOIN :#kv"));
}

TEST_F(ReleaseScripts, HelpF1AndTheHelpMenuOpenTheHandbook)
{
    ASSERT_NO_FATAL_FAILURE(StartWithReleaseScripts());
    // The help file sits beside the program, named after it.
    ASSERT_GT(HelpFile.size(), 5u);
    EXPECT_EQ(HelpFile.substr(HelpFile.size() - 5), ".html");
    const std::string saved = HelpFile;
    HelpFile = KV_DATA_DIR "/help/kelvarn.html";
    kvtest::RecordingLauncher launcher;
    platform::ILauncher* previous = platform::SetLauncher(&launcher);

    Type("/help");
    QTest::keyClick(channel_->EdtCommand, Qt::Key_F1);
    QAction* contents = frm_->findChild<QAction*>("Contents1");
    ASSERT_NE(contents, nullptr);
    EXPECT_TRUE(contents->isEnabled());
    contents->trigger();
    frm_->findChild<QAction*>("Search1")->trigger();
    EXPECT_EQ(launcher.Files, std::vector<std::string>(4, HelpFile));

    platform::SetLauncher(previous);
    HelpFile = saved;
}

// The menus of the status, query and DCC chat windows and the channel's
// list entry, each reached by a right click on the window's console.
TEST_F(ReleaseScripts, EachEntryOfTheWindowMenusDoesWhatItSays)
{
    ASSERT_NO_FATAL_FAILURE(StartWithReleaseScripts());
    // Right-clicks Form's console and triggers the entry Caption of the menu
    // that click shows.
    const auto click = [&](TFtmIRC* form, TConsolePopup kind, const QString& caption) {
        SCOPED_TRACE(caption.toStdString());
        form->BringUp();
        Settle();
        form->ViewerContextPopup(2, 2);
        ASSERT_EQ(form->ConsolePopup, kind);
        QMenu* popup = MainWindowLink()->ConsoleMenu(int(kind));
        ASSERT_NE(popup, nullptr);
        QAction* entry = Entry(popup, caption);
        ASSERT_NE(entry, nullptr) << Captions(popup).join(',').toStdString();
        entry->trigger();
    };
    const auto visible = [](const char* className) {
        for (QWidget* w : QApplication::allWidgets())
            if (w->inherits(className) && w->isVisible())
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    TFtmIRC* status = StatusWindowOf(server_);
    const auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };

    // The status window's: the server's message of the day again, its
    // links in their window, and the channel list.
    const size_t motd = count(ConsoleText(status), "Kelvarn test server");
    ASSERT_NO_FATAL_FAILURE(click(status, TConsolePopup::Status, "&Message of the Day"));
    EXPECT_TRUE(kvtest::WaitFor([&] { return count(ConsoleText(status), "Kelvarn test server") > motd; }, kNetTimeout))
        << ConsoleText(status);
    ASSERT_NO_FATAL_FAILURE(click(status, TConsolePopup::Status, "Server &Links"));
    QWidget* links = nullptr;
    EXPECT_TRUE(kvtest::WaitFor([&] { return (links = visible("TfrmLinks")) != nullptr; }, kNetTimeout));
    if (links)
        links->close();
    for (TFtmIRC* form : {status, channel_}) {
        const TConsolePopup kind = form == status ? TConsolePopup::Status : TConsolePopup::Chan;
        ASSERT_NO_FATAL_FAILURE(click(form, kind, "Channel &List..."));
        // First the listing's options, then the list.
        TFrmListOptions* options = nullptr;
        ASSERT_TRUE(kvtest::WaitFor([&] { return (options = qobject_cast<TFrmListOptions*>(visible("TFrmListOptions"))); }));
        QTest::mouseClick(options->BtnGetList, Qt::LeftButton);
        ASSERT_TRUE(kvtest::WaitFor([] { return OpenChannelList() && !OpenChannelList()->Listing(); }, kNetTimeout));
        TFrmChannelList* list = OpenChannelList();
        EXPECT_TRUE(list->isVisible());
        ASSERT_EQ(list->Rows.Count(), 1);
        EXPECT_EQ(list->Rows[0].Name, "#kv");
        list->close();
        Settle();
    }

    // A query's: each entry is about the nick the query is with.
    const size_t asked = watcher_.Seen().size();
    watcher_.Send("PRIVMSG kvscript :hi");
    TWindow* query = nullptr;
    ASSERT_TRUE(kvtest::WaitFor([&] { return (query = server_->Windows->FindWindow("watcher")) != nullptr; },
                                kNetTimeout));
    ASSERT_TRUE(kvtest::WaitFor([&] { return query->Form != nullptr; }, kNetTimeout));
    TFtmIRC* queryForm = query->Form;
    ASSERT_NO_FATAL_FAILURE(click(queryForm, TConsolePopup::Query, "&Whois"));
    EXPECT_TRUE(kvtest::WaitFor(
        [&] { return Contains(ConsoleText(status) + ConsoleText(queryForm), "~watcher@"); }, kNetTimeout));
    ASSERT_NO_FATAL_FAILURE(click(queryForm, TConsolePopup::Query, "&Version"));
    EXPECT_TRUE(WatcherSees(asked, " PRIVMSG watcher :\x01VERSION\x01"));
    ASSERT_NO_FATAL_FAILURE(click(queryForm, TConsolePopup::Query, "&Ping"));
    EXPECT_TRUE(WatcherSees(asked, " PRIVMSG watcher :\x01PING "));
    ASSERT_NO_FATAL_FAILURE(click(queryForm, TConsolePopup::Query, "&Chat"));
    EXPECT_TRUE(WatcherSees(asked, " PRIVMSG watcher :\x01" "DCC CHAT chat "));
    ASSERT_NO_FATAL_FAILURE(click(queryForm, TConsolePopup::Query, "&Send File..."));
    TDCCSendDialog* send = nullptr;
    const auto sendDialog = [&] {
        send = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TDCCSendDialog*>(w); d && d->isVisible())
                send = d;
        return send != nullptr;
    };
    ASSERT_TRUE(kvtest::WaitFor(sendDialog));
    send->reject();
    Settle();

    // The DCC chat's (the offer above made its window).
    TWindow* chat = nullptr;
    ASSERT_TRUE(kvtest::WaitFor([&] { return (chat = server_->Windows->FindDCCChat("watcher")) && chat->Form; }));
    TFtmIRC* chatForm = chat->Form;
    const size_t chatAsked = watcher_.Seen().size();
    ASSERT_NO_FATAL_FAILURE(click(chatForm, TConsolePopup::DCC, "&Version"));
    EXPECT_TRUE(WatcherSees(chatAsked, " PRIVMSG watcher :\x01VERSION\x01"));
    ASSERT_NO_FATAL_FAILURE(click(chatForm, TConsolePopup::DCC, "&Ping"));
    EXPECT_TRUE(WatcherSees(chatAsked, " PRIVMSG watcher :\x01PING "));
    const auto whoised = [&] {
        return count(ConsoleText(status) + ConsoleText(chatForm) + ConsoleText(queryForm), "~watcher@");
    };
    const size_t before = whoised();
    ASSERT_NO_FATAL_FAILURE(click(chatForm, TConsolePopup::DCC, "&Whois"));
    EXPECT_TRUE(kvtest::WaitFor([&] { return whoised() > before; }, kNetTimeout));
    ASSERT_NO_FATAL_FAILURE(click(chatForm, TConsolePopup::DCC, "&Send File..."));
    ASSERT_TRUE(kvtest::WaitFor(sendDialog));
    send->reject();
    Settle();

    // Last, the query's Ignore: the nick's mask goes into the list.
    ASSERT_NO_FATAL_FAILURE(click(queryForm, TConsolePopup::Query, "&Ignore"));
    EXPECT_TRUE(kvtest::WaitFor(
        [&] { return Contains(ConsoleText(queryForm) + ConsoleText(status), "* Added *!*watcher@"); }, kNetTimeout))
        << ConsoleText(queryForm);
}

// Loaded while the client runs, by /load or on the Scripts and Plugins page,
// the scripts fill the pop-ups at once, as at start-up; a channel joined
// afterwards has them too.
TEST_F(ReleaseScripts, LoadedWhileTheClientRunsTheyFillTheMenusAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(WriteReleaseScripts());
    ASSERT_NO_FATAL_FAILURE(Start("unit Main;\nend.\n"));
    const QStringList channelEntries{"Channel &Properties...", "Channel &List...", "Add to &Favourites"};
    struct Road {
        const char* what;
        std::function<void()> load;
    };
    const Road roads[] = {
        {"/load", [&] { Type("/load kelvarn.ops"); }},
        {"the Scripts and Plugins page",
         [&] {
             TOpScripts page(nullptr);
             page.LoadFromProfile(*server_->GetProfile());
             page.RzButtonEdit1->setText(QStringLiteral("kelvarn.ops"));
             page.SaveToProfile(*server_->GetProfile());
         }},
        {"enabling scripting on the Scripts and Plugins page",
         [&] {
             TUserProfile& profile = *server_->GetProfile();
             profile.WriteKey(kScriptFile, "kelvarn.ops");
             profile.WriteKey(kUseScript, false);
             TOpScripts page(nullptr);
             page.LoadFromProfile(profile);
             page.CheckBox9->setChecked(true);
             page.SaveToProfile(profile);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        ASSERT_TRUE(frm_->Scripts().LoadScript("main.ops", false, false));
        Settle();
        ASSERT_TRUE(Captions(frm_->ChanPopup).isEmpty()) << Captions(frm_->ChanPopup).join(',').toStdString();
        road.load();
        Settle();
        EXPECT_TRUE(kvtest::WaitFor([&] { return Captions(frm_->ChanPopup) == channelEntries; }, kNetTimeout))
            << Captions(frm_->ChanPopup).join(',').toStdString();
        EXPECT_EQ(Captions(frm_->NickPopup).value(0), "&Whois");
    }
    // A channel joined now shows them on a right click.
    watcher_.Send("JOIN #later");
    ASSERT_TRUE(watcher_.WaitFor(" JOIN :#later"));
    Type("/join #later");
    ASSERT_TRUE(kvtest::WaitFor([&] {
        TChannel* c = server_->Channels->FindChannel("#later");
        return c && c->Window && c->Window->Form && c->Window->Form->isVisible();
    }, kNetTimeout));
    TFtmIRC* later = server_->Channels->FindChannel("#later")->Window->Form;
    later->ViewerContextPopup(2, 2);
    EXPECT_EQ(later->ConsolePopup, TConsolePopup::Chan);
    QMenu* popup = MainWindowLink()->ConsoleMenu(int(later->ConsolePopup));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Captions(popup), channelEntries);
}

} // namespace
