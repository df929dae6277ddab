// The Properties dialog over sessions that are not connected: the lines OK
// would send for a channel record (each a case of the mode rules), and
// where the display options of a query and a status window are stored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <functional>

#include "ui/FrmWinOptionsSource.h"
#include "WindowTestSupport.h"
#include "core/Channels.h"
#include "core/SessionTestSupport.h"
#include "ui/SessionWidgets.h"

namespace {

// Opens the Properties dialog over a session that is not connected, works its widgets as a user
// would, and compares the lines it would send or the options it stored. SetUp makes the session
// with a temporary profile. A channel test first adds its record with Channel and then calls Open,
// since the dialog shows the record's state. The dialog is fetched as the active modal widget, so
// the call that shows it must return while it is still open. TearDown deletes dialogs first and
// sessions after them.
class WinOptions : public ::testing::Test, public wintest::WindowsFixture {
protected:
    void SetUp() override
    {
        s = AddSession("irc.example.org");
        s->SetProfile(&profile_.Profile);
        s->Host = "irc.example.org";
        s->Nick = "me";
    }
    void TearDown() override
    {
        for (TFrmWinOptions* d : OpenWinOptions())
            delete d;
        // The base class would also drop the list, but only after profile_ is destroyed, and the
        // session still points to that profile.
        List.reset();
    }
    // A channel with Modes where the own nick is an operator (or not).
    TChannel* Channel(const std::string& modes, int32_t limit, const std::string& key, bool op = true)
    {
        TChannel* c = s->Channels->AddChannel("#c");
        c->Modes = modes;
        c->Limit = limit;
        c->Key = key;
        c->Topic = "old topic";
        // The name has to equal the session's Nick, as that is how this member counts as the own
        // user.
        TChanUser* me = c->Users->AddMember("me", "me@host");
        if (op)
            me->Flags.Include(cmOp);
        return c;
    }
    TFrmWinOptions* Open()
    {
        ShowChannelProperties(s, "#c");
        // Gives null when no dialog of this type is open, which is why callers check the result
        // before using it.
        return qobject_cast<TFrmWinOptions*>(QApplication::activeModalWidget());
    }

    kvtest::TempProfile profile_{"[IRC]\r\nnick=me\r\n"};
    TServer* s = nullptr;
};

// One channel state, the change a user makes in the dialog, and the exact lines expected in order;
// an empty list means nothing is to be sent.
struct ChangeCase {
    const char* Why;
    const char* Modes;
    int32_t Limit;
    const char* Key;
    std::function<void(TFrmWinOptions*)> Change;
    std::vector<std::string> Lines;
};

TEST_F(WinOptions, ChangesGiveTheirLines)
{
    const ChangeCase cases[] = {
        {"nothing changed", "+ntlk", 5, "pw", [](TFrmWinOptions*) {}, {}},
        {"moderated on an n t channel", "+nt", 0, "", [](auto* d) { d->ChkModerated->setChecked(true); },
         {"MODE #c +m"}},
        {"anonymous ops added", "+n", 0, "", [](auto* d) { d->ChkAnonymous->setChecked(true); }, {"MODE #c +a"}},
        {"the limit removed", "+ntl", 9, "", [](auto* d) { d->ChkLimit->setChecked(false); }, {"MODE #c -l"}},
        {"a new limit", "+n", 0, "",
         [](auto* d) {
             d->ChkLimit->setChecked(true);
             d->EdtLimit->setText("25");
         },
         {"MODE #c +l 25"}},
        {"a limit that is no whole number", "+n", 0, "",
         [](auto* d) {
             // The box alone asks for +l, but without a usable number no line is made at all.
             d->ChkLimit->setChecked(true);
             d->EdtLimit->setText("many");
         },
         {}},
        {"a limit of -1", "+n", 0, "",
         [](auto* d) {
             d->ChkLimit->setChecked(true);
             // This does parse as a whole number, so it tests the range and not the parsing.
             d->EdtLimit->setText("-1");
         },
         {}},
        {"the key removed goes first", "+stk", 0, "pw",
         [](auto* d) {
             // The removal names the old key, pw, and gets a line of its own ahead of the other
             // changes. Those share the second line, additions before removals: +i-s.
             d->ChkKey->setChecked(false);
             d->ChkSecret->setChecked(false);
             d->ChkInvite->setChecked(true);
         },
         {"MODE #c -k :pw", "MODE #c +i-s"}},
        {"removals in their order, then limit and key", "+mstnpia", 0, "",
         [](auto* d) {
             // Clearing these boxes gives the letters m, s, t, n, p, i, a in that order.
             for (QCheckBox* b : {d->ChkModerated, d->ChkSecret, d->ChkOpsTopic, d->ChkNoOutside, d->ChkPrivate,
                                  d->ChkInvite, d->ChkAnonymous})
                 b->setChecked(false);
             d->ChkLimit->setChecked(true);
             d->EdtLimit->setText("7");
             d->ChkKey->setChecked(true);
             // The additions lead as +lk and their parameters follow in the same order: 7 for l,
             // then the key. The key comes last behind a colon, so its blank stays part of it.
             d->EdtKey->setText("new key");
         },
         {"MODE #c +lk-mstnpia 7 :new key"}},
        {"capital letters are other modes", "+PST", 0, "", [](TFrmWinOptions*) {}, {}},
        {"a new topic", "+n", 0, "", [](auto* d) { d->CmbTopic->setEditText("new topic"); },
         {"TOPIC #c :new topic"}},
    };
    for (const ChangeCase& c : cases) {
        TChannel* record = Channel(c.Modes, c.Limit, c.Key);
        TFrmWinOptions* d = Open();
        ASSERT_NE(d, nullptr) << c.Why;
        // An empty list of lines would not reveal a mix-up of P with p, because a box wrongly
        // checked at the start and left alone is no change. So the boxes are checked directly.
        if (std::string(c.Modes) == "+PST") {
            EXPECT_FALSE(d->ChkPrivate->isChecked());
            EXPECT_FALSE(d->ChkSecret->isChecked());
            EXPECT_FALSE(d->ChkOpsTopic->isChecked());
        }
        c.Change(d);
        EXPECT_EQ(d->ChannelChangeLines(), c.Lines) << c.Why;
        // The dialog goes before the channel it shows, and the channel goes so that the next case
        // starts from a new record with the same name.
        delete d;
        s->Channels->DeleteChannel(record->Name);
    }
}

TEST_F(WinOptions, NineRemovedBansGoInThreeLines)
{
    Channel("+n", 0, "");
    TFrmWinOptions* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->LblBanWait->text(), "Retrieving list of bans...");
    // True means the open dialog took the reply. The name differs in case from the channel's, so
    // the match has to ignore case.
    EXPECT_TRUE(BanListEntry(s, "#C", "m1!*@* nick!user@host 1700000000"));
    // These replies carry no time after the setter, which the list shows as Unknown.
    for (int i = 2; i <= 9; ++i)
        EXPECT_TRUE(BanListEntry(s, "#c", "m" + std::to_string(i) + "!*@* op"));
    EXPECT_TRUE(BanListEnded(s, "#c"));
    ASSERT_EQ(d->BanList->topLevelItemCount(), 9);
    // The setter nick!user@host from the first reply is split at the exclamation mark for display.
    EXPECT_EQ(d->BanList->topLevelItem(0)->text(2), "nick (user@host)");
    EXPECT_EQ(d->BanList->topLevelItem(1)->text(1), "Unknown");
    // A click anywhere on a row, its box too, toggles it once.
    d->show();
    for (int i = 0; i < 9; ++i) {
        const QRect r = d->BanList->visualItemRect(d->BanList->topLevelItem(i));
        // Odd rows are clicked in the middle, even rows 8 pixels from the left edge, on the box.
        // If box and row both reacted there, the two toggles would cancel out and the row would
        // stay checked.
        const QPoint at = i % 2 ? r.center() : QPoint(r.left() + 8, r.center().y());
        QTest::mouseClick(d->BanList->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(d->BanList->topLevelItem(i)->checkState(0), Qt::Unchecked) << i;
    }
    // At most four bans go in one line, so nine make 4 + 4 + 1, with as many b letters as masks.
    const std::vector<std::string> expected = {"MODE #c -bbbb m1!*@* m2!*@* m3!*@* m4!*@* ",
                                               "MODE #c -bbbb m5!*@* m6!*@* m7!*@* m8!*@* ", "MODE #c -b m9!*@* "};
    EXPECT_EQ(d->BanRemovalLines(), expected);
    // The list is over: later replies are not the dialog's.
    EXPECT_FALSE(BanListEntry(s, "#c", "late!*@* op"));
}

TEST_F(WinOptions, QueryAndStatusOptionsKeepOutOfFixedSections)
{
    // The nick is also the name of a section the profile could use for itself, so the options must
    // go under "Window Logging".
    TWindow* query = AddQuery(s, "Logging");
    ASSERT_NE(query, nullptr);
    ShowWindowOptions(query->Form);
    auto* d = qobject_cast<TFrmWinOptions*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Properties - Logging");
    ASSERT_EQ(d->PageControl->count(), 2);
    EXPECT_EQ(d->PageControl->tabText(0), "&Display");
    // isHidden reports a widget hidden on purpose, whatever the state of its parent or tab.
    EXPECT_TRUE(d->GrpNickList->isHidden());
    EXPECT_TRUE(d->ChkDeNoise->isHidden());
    EXPECT_EQ(d->ChkDefaultOptions->text(), "Set as &Default Chat Options");
    ASSERT_TRUE(d->grab().save(QDir(KV_BUILD_DIR).filePath("properties-query.png")));
    d->ChkLogging->setChecked(true);
    d->ChkUseBackground->setChecked(true);
    d->BtnOK->click();
    TUserProfile& p = profile_.Profile;
    EXPECT_TRUE(p.ReadBool("Window Logging", "Logging", false));
    EXPECT_TRUE(p.ReadBool("Window Logging", "UseBackground", false));
    // The default "absent" would come back only if nothing was written, which a Boolean read could
    // not tell from a stored false.
    EXPECT_EQ(p.ReadString("Logging", "Logging", "absent"), "absent");
    EXPECT_EQ(p.ReadString("DEF_QUERY", "Logging", "absent"), "absent");

    ShowWindowOptions(StatusWindowOf(s));
    d = qobject_cast<TFrmWinOptions*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Properties - irc.example.org");
    EXPECT_TRUE(d->ChkDefaultOptions->isHidden());
    EXPECT_TRUE(d->ChkDefaultBackground->isHidden());
    ASSERT_TRUE(d->grab().save(QDir(KV_BUILD_DIR).filePath("properties-status.png")));
    d->ChkStripCodes->setChecked(false);
    d->BtnOK->click();
    // Status options go to the fixed section STATUS and not to one named after the host; an
    // unchecked box is stored as 0.
    EXPECT_EQ(p.ReadString("STATUS", "StripCodes", "absent"), "0");
}

TEST_F(WinOptions, HiddenKeyIsMaskedNotReplaced)
{
    // Set before the dialog opens, so it is in force when the key field is filled.
    profile_.Profile.WriteBool("Display", "HideKey", true);
    Channel("+nk", 0, "pw");
    TFrmWinOptions* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->EdtKey->echoMode(), QLineEdit::Password);
    // Two equal characters are expected for pw: the field masks each character of the real key.
    EXPECT_EQ(d->EdtKey->displayText(), QString(2, d->EdtKey->displayText().at(0)));
    // Had the mask become the field's text, it would differ from the stored key and produce a key
    // change here.
    EXPECT_TRUE(d->ChannelChangeLines().empty());
}

} // namespace
