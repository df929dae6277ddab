// The favourite channels window over a real session (its sends recorded)
// and a profile file: the built-in rows, the stored [ChanFolder] format,
// add, edit and delete with what closing writes, join and names, the
// check box, and AddFavouriteChannel from outside. Writes favourites.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "core/DdeSounds.h"
#include "core/SessionTestSupport.h"
#include "dialogs/FrmChanFolderSource.h"
#include "dialogs/FrmModChanSource.h"
#include "rtl/IniFiles.h"
#include "support/TestFiles.h"
#include "ui/SessionWidgets.h"
#include "ui/WindowTestSupport.h"

namespace {

using dialogtest::WhenModal;

// Keeps the order of the rows in the window, so the tests can check the sorting with it too.
std::vector<std::string> Channels(const TFrmChanFolder& w)
{
    std::vector<std::string> r;
    for (const TFavouriteChannel& row : w.Rows())
        r.push_back(row.Channel);
    return r;
}

// Makes the selection exactly the given rows. The numbers are positions in the sorted list, so
// they shift after an add, edit or delete, and each must exist, as topLevelItem returns null for
// any other.
void Select(TFrmChanFolder& w, const std::vector<int>& rows)
{
    w.ListView1->clearSelection();
    for (int i : rows)
        w.ListView1->topLevelItem(i)->setSelected(true);
}

// Runs the window against a logged-on session whose sends are recorded and a profile in a
// temporary file. A test calls Start first, since the profile and the session exist only from then
// on.
class ChanFolder : public ::testing::Test, public wintest::WindowsFixture {
protected:
    void Start(const std::string& profileText)
    {
        profile_ = std::make_unique<kvtest::TempProfile>(profileText);
        server_ = new kvtest::RecordingServer(List.get());
        server_->SetProfile(&profile_->Profile);
        server_->Host = "irc.fav.test";
        server_->SetState(csLoggedOn);
        // The window finds its session through the active child, so without this line nothing
        // would be sent or stored.
        Link.SetActiveChild(StatusWindowOf(server_));
    }
    // The raw bytes on disk, so that even a rewrite with the same values would show up.
    std::string File() const { return kvtest::ReadBytes(profile_->Profile.GetFileName()); }
    std::vector<std::string> Stored() const
    {
        rtl::TStringList values;
        profile_->Profile.Ini()->ReadSectionValues("ChanFolder", values);
        return kvtest::Entries(values);
    }
    // The list belongs to a base class and would outlive profile_, to which the session holds a
    // plain pointer. Resetting it here takes it down while the profile still exists.
    void TearDown() override { List.reset(); }

    std::unique_ptr<kvtest::TempProfile> profile_;
    kvtest::RecordingServer* server_ = nullptr;
};

TEST_F(ChanFolder, WithoutStoredChannelsTheBuiltInRowsShowAndStayUnstored)
{
    Start("[Perform]\r\nShowChansOnCon=0\r\n");
    const std::string before = File();
    TFrmChanFolder w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Favourite Channels"));
    EXPECT_EQ(Channels(w), (std::vector<std::string>{"#CyberCafe", "#CyberChat", "#DivX", "#Help", "#Kelvarn",
                                                      "#Linux", "#New2IRC", "#Windows"}));
    EXPECT_EQ(w.Rows()[4], (TFavouriteChannel{"#Kelvarn", "Kelvarn Support", "EFNet"}));
    EXPECT_FALSE(w.CheckBox1->isChecked());
    EXPECT_TRUE(w.Label1->font().bold());
    // These four act on selected rows and are disabled until there is a selection.
    for (QPushButton* b : {w.BtnEdit, w.BtnDelete, w.BtnJoin, w.BtnNames})
        EXPECT_FALSE(b->isEnabled());
    Select(w, {4});
    for (QPushButton* b : {w.BtnEdit, w.BtnDelete, w.BtnJoin, w.BtnNames})
        EXPECT_TRUE(b->isEnabled());
    const QString png = QDir(KV_BUILD_DIR).filePath("favourites.png");
    EXPECT_TRUE(w.grab().save(png));
    w.reject();
    // Showing the built-in rows is no change, so closing leaves the file as it was.
    EXPECT_EQ(File(), before);
}

TEST_F(ChanFolder, StoredValuesOfOneToThreeFieldsAreShown)
{
    Start("[ChanFolder]\r\n0=#b|Bee chat|NetB\r\n1=#a\r\n2=#x|1|2|3\r\n3=#C|two\r\n");
    TFrmChanFolder w;
    w.show();
    // Rows are sorted without regard to case: by character codes "#C" would come before "#a". The
    // value "#x|1|2|3" has four fields and is left out.
    EXPECT_EQ(w.Rows(), (std::vector<TFavouriteChannel>{{"#a", "", ""}, {"#b", "Bee chat", "NetB"}, {"#C", "two", ""}}));
    TFavouriteChannel row;
    EXPECT_FALSE(ParseFavourite("a|b|c|d", row));
    EXPECT_TRUE(ParseFavourite("a|b|c", row));
    // Closing without a change writes nothing: the four-field value stays.
    w.reject();
    EXPECT_EQ(Stored().size(), 4u);
}

TEST_F(ChanFolder, JoinAndNamesGoToTheActiveSession)
{
    Start("[ChanFolder]\r\n0=#one\r\n1=#two\r\n2=#three\r\n3=#four\r\n");
    TFrmChanFolder w;
    w.show();
    ASSERT_EQ(Channels(w), (std::vector<std::string>{"#four", "#one", "#three", "#two"}));
    // Positions 0, 2 and 3 are #four, #three and #two.
    Select(w, {0, 2, 3});
    server_->Sent.clear();
    QTest::mouseClick(w.BtnJoin, Qt::LeftButton);
    QTest::mouseClick(w.BtnNames, Qt::LeftButton);
    // RowDoubleClicked takes no row, so #one is made current first. It alone is joined, not the
    // three rows selected before.
    w.ListView1->setCurrentItem(w.ListView1->topLevelItem(1));
    w.RowDoubleClicked();
    // Join puts the selected channels into one line, from the last row to the first; Names sends a
    // line for each, from the first row down.
    EXPECT_EQ(server_->SentLines(), (std::vector<std::string>{"JOIN #two,#three,#four", "NAMES #four", "NAMES #three",
                                                               "NAMES #two", "JOIN #one"}));
}

TEST_F(ChanFolder, AddEditAndDeleteAreWrittenWhenTheWindowCloses)
{
    Start("[IRC]\r\nnick=me\r\n");
    TFrmChanFolder w;
    w.show();
    bool okWhileEmpty = true;
    QString caption;
    // The click on Add does not return until the dialog closes, so the code that fills the dialog
    // is set up beforehand.
    WhenModal<TFrmModChan>([&](TFrmModChan* d) {
        caption = d->windowTitle();
        okWhileEmpty = d->Button1->isEnabled();
        d->Edit1->setText(QStringLiteral("#added"));
        d->Edit2->setText(QStringLiteral("new one"));
        d->Edit3->setText(QStringLiteral("Libera"));
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    QTest::mouseClick(w.BtnAdd, Qt::LeftButton);
    EXPECT_EQ(caption, QStringLiteral("Add Channel"));
    EXPECT_FALSE(okWhileEmpty);
    // Sorted in ahead of #CyberCafe, again without regard to case.
    EXPECT_EQ(Channels(w).front(), "#added");
    EXPECT_TRUE(w.Changed());

    Select(w, {0});
    WhenModal<TFrmModChan>([&](TFrmModChan* d) {
        caption = d->windowTitle() + "|" + d->Edit1->text() + "|" + d->Edit3->text();
        d->Edit1->setText(QStringLiteral("#zz"));
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    QTest::mouseClick(w.BtnEdit, Qt::LeftButton);
    EXPECT_EQ(caption, QStringLiteral("Edit Channel|#added|Libera"));
    // The new name is sorted in afresh, which takes the row from the first place to the last.
    EXPECT_EQ(Channels(w).back(), "#zz");

    // There are nine rows now, the eight built-in ones and #zz. Rows 0 to 6 go, which leaves
    // #Windows at 7 and #zz at 8.
    Select(w, {0, 1, 2, 3, 4, 5, 6}); // all but #zz
    QTest::mouseClick(w.BtnDelete, Qt::LeftButton);
    w.reject();
    // Once something has changed, all remaining rows are written, built-in ones included, with
    // keys counted from 0.
    EXPECT_EQ(Stored(), (std::vector<std::string>{"0=#Windows|Microsoft Windows Chat|All", "1=#zz|new one|Libera"}));

    // Deleting every row erases the section: the next window offers the
    // built-in rows again.
    TFrmChanFolder again;
    again.show();
    EXPECT_EQ(Channels(again), (std::vector<std::string>{"#Windows", "#zz"}));
    Select(again, {0, 1});
    QTest::mouseClick(again.BtnDelete, Qt::LeftButton);
    again.reject();
    EXPECT_FALSE(profile_->Profile.Ini()->SectionExists("ChanFolder"));
    EXPECT_EQ(File().find("[ChanFolder]"), std::string::npos);
    TFrmChanFolder third;
    third.show();
    EXPECT_EQ(third.Rows().size(), BuiltInFavourites.size());
}

TEST_F(ChanFolder, WithoutAnActiveSessionChangesAreLost)
{
    Start("[IRC]\r\nnick=me\r\n");
    const std::string before = File();
    // Without an active child the window still shows the built-in rows but has no session to send
    // to and no profile to write to.
    Link.SetActiveChild(nullptr);
    TFrmChanFolder w;
    w.show();
    Select(w, {0});
    QTest::mouseClick(w.BtnDelete, Qt::LeftButton);
    server_->Sent.clear();
    // The deletion worked in the window, so row 0 is another channel now. It is selected to show
    // that Join stays silent for lack of a session, not of a selection.
    Select(w, {0});
    QTest::mouseClick(w.BtnJoin, Qt::LeftButton);
    w.reject();
    EXPECT_EQ(File(), before);
    EXPECT_EQ(server_->Sent, "");
}

TEST_F(ChanFolder, TheCheckBoxWritesTheProfileAtOnce)
{
    Start("[IRC]\r\nnick=me\r\n");
    TFrmChanFolder w;
    w.show();
    // The box is checked when the profile has no such key.
    EXPECT_TRUE(w.CheckBox1->isChecked());
    QTest::mouseClick(w.CheckBox1, Qt::LeftButton);
    // The window is still open here: the box does not wait for closing as the rows do.
    EXPECT_FALSE(profile_->Profile.ShowChansOnCon());
    EXPECT_EQ(profile_->Profile.Ini()->ReadString("Perform", "ShowChansOnCon", ""), "0");
}

TEST_F(ChanFolder, AddFavouriteChannelFromOutside)
{
    Start("[ChanFolder]\r\n0=#old|kept|Net\r\n");
    TFavouritesInstall install;
    AddFavouriteChannel("#direct", "from a script", "EFNet", true);
    // The true in the call adds the channel without asking. The section is rewritten in sorted
    // order, so #old moves from key 0 to key 1.
    EXPECT_EQ(Stored(), (std::vector<std::string>{"0=#direct|from a script|EFNet", "1=#old|kept|Net"}));

    // Through the channel dialog, filled with the texts.
    QString filled;
    WhenModal<TFrmModChan>([&](TFrmModChan* d) {
        filled = d->windowTitle() + "|" + d->Edit1->text() + "|" + d->Edit2->text() + "|" + d->Edit3->text();
        d->Edit2->setText(QStringLiteral("edited"));
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    // With false the call waits in the dialog, and what is stored is the text left there at OK:
    // "edited", not "desc".
    AddFavouriteChannel("#asked", "desc", "Net2", false);
    EXPECT_EQ(filled, QStringLiteral("Add Favorite Channel|#asked|desc|Net2"));
    EXPECT_EQ(Stored().front(), "0=#asked|edited|Net2");
    EXPECT_EQ(OpenFavouritesWindow(), nullptr);

    // While the window is open nothing is added.
    size_t during = 0;
    WhenModal<TFrmChanFolder>([&](TFrmChanFolder* w) {
        // This call asks nothing and would store at once if the window were closed, so the count
        // staying at 3 (#asked, #direct, #old) shows that the open window blocks it.
        AddFavouriteChannel("#never", "", "", true);
        during = Stored().size();
        w->reject();
    });
    ShowFavouriteChannels(nullptr);
    EXPECT_EQ(during, 3u);
    EXPECT_EQ(Stored().size(), 3u);
    EXPECT_EQ(OpenFavouritesWindow(), nullptr);
}

// The window that opens by itself after the logon: modal, yet the caller
// goes on at once (a line handler that opened it lets the session read on);
// only one at a time, its changes written and the window freed on closing.
TEST_F(ChanFolder, TheWindowThatOpensByItselfDoesNotWaitForItsClose)
{
    Start("[ChanFolder]\r\n0=#kept|a row|Net\r\n");
    OpenFavouriteChannels(nullptr);
    // A QPointer turns null when its object is destroyed, so the check after closing can tell that
    // the window was freed without touching a dead pointer.
    const QPointer<TFrmChanFolder> w = OpenFavouritesWindow();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isModal());
    EXPECT_EQ(Channels(*w), (std::vector<std::string>{"#kept"}));
    OpenFavouriteChannels(nullptr);
    EXPECT_EQ(OpenFavouritesWindow(), w.data()) << "a second one opened";
    Select(*w, {0});
    QTest::mouseClick(w->BtnDelete, Qt::LeftButton);
    w->BtnClose->click();
    wintest::Settle();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(OpenFavouritesWindow(), nullptr);
    // The only row was deleted, so the write on closing leaves no entries.
    EXPECT_TRUE(Stored().empty());
}

} // namespace
