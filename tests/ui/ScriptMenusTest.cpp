// The items scripts add to the main window's five script pop-ups, on the
// offscreen platform with the main window and its script host: the nine
// script functions, the search order, the checked state a click leaves
// alone, and the click road to the script's procedure.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/FrmKelvarnSource.h"
#include "core/Channels.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "extension/ScriptMenus.h"
#include "extension/kelvButtons.h"
#include "extension/ScriptUnit.h"
#include "script/RAI2Convert.h"
#include "script/RAI2Program.h"
#include "support/ClientProcess.h"
#include "support/ScriptStandIns.h"
#include "ui/ChatWindows.h"
#include "ui/FtmIRCSource.h"
#include "ui/HighResImages.h"
#include "ui/IRCEdit.h"
#include "ui/IRCWindows.h"
#include "core/SessionWindows.h"
#include "vcl/Controls.h"

namespace {

// A reference to the recorder's one log and not a copy, so clearing it here clears what TestLog
// appends to.
std::vector<std::string>& g_log = kvtest::ScriptLog();

// Lets the menus and windows come to rest. One round may post further events, so it makes several.
void Settle()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        // processEvents leaves objects marked by deleteLater in place, so their deferred deletion
        // is sent explicitly. Without it, removed menu items would still be found as children.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Builds the channel pop-up of the screenshot and logs every ID; each item
// runs the procedure of its name, which logs that name.
const char* const MainScript =
    "unit Main;\n"
    "procedure Build;\n"
    "var Greet, Away, More, Wave: Integer;\n"
    "begin\n"
    "  Greet := AddMenuItemEx(MNU_CHANNEL, '&Greet everyone', 'Greet', '', True, False, True, False, 0, True, -1);\n"
    "  Away := AddMenuItemEx(MNU_CHANNEL, 'Set &away', 'Away', '', True, True, False, False, 0, True, -1);\n"
    "  AddMenuItemEx(MNU_CHANNEL, 'Quiet', 'Quiet', '', True, False, False, True, 1, True, -1);\n"
    "  AddMenuItemEx(MNU_CHANNEL, 'Loud', 'Loud', '', True, True, False, True, 1, True, -1);\n"
    "  AddMenuItem(MNU_CHANNEL, '-', '');\n"
    "  More := AddMenuItem(MNU_CHANNEL, '&More', '');\n"
    "  AddMenuItem(More, 'Slap', 'Slap');\n"
    "  Wave := AddMenuItem(More, 'Wave', '');\n"
    "  TestLog(IntToStr(AddMenuItem(Wave, 'Wave hard', 'WaveHard')));\n"
    "  AddMenuItemEx(MNU_CHANNEL, 'Hidden', 'Hidden', '', True, False, False, False, 0, False, -1);\n"
    "  AddMenuItemEx(MNU_CHANNEL, 'Disabled', 'Disabled', '', False, False, False, False, 0, True, -1);\n"
    "  TestLog(IntToStr(AddMenuItem(MNU_NICKLIST, 'Whois', 'Greet')));\n"
    "  TestLog(IntToStr(Greet) + ' ' + IntToStr(Away) + ' ' + IntToStr(More) + ' ' + IntToStr(Wave));\n"
    "end;\n"
    "procedure Greet(X: Variant); begin TestLog('greet ' + IntToStr(VarType(X))); end;\n"
    "procedure Away(X: Variant); begin TestLog('away'); end;\n"
    "procedure Loud(X: Variant); begin TestLog('loud'); end;\n"
    "procedure WaveHard(X: Variant); begin TestLog('wave hard'); end;\n"
    "procedure Slap(X: Variant); begin TestLog('slap'); ClearMenu(MNU_CHANNEL); end;\n"
    "end.\n";

// Fixture with the main window and main.ops loaded through the profile. Build has not run yet: a
// test either fires it or adds items itself through Eval and Do. IDs are compared with
// LastScriptMenuID or with returned values and not with fixed numbers.
class ScriptMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::DeclareScriptStandIns();
        // The log is shared by the tests of this program, so each one has to start by emptying it.
        g_log.clear();
        ASSERT_TRUE(root.isValid());
        kvtest::MarkFirstRunDone(root.path());
        kvtest::WriteDataFile(root.path(), "Scripts/main.ops", MainScript);
        // A script without procedures: after it is loaded, the items made by main.ops name
        // procedures that no longer exist.
        kvtest::WriteDataFile(root.path(), "Scripts/other.ops", "unit Other;\nend.\n");
        // The [Script] section has main.ops loaded at the start, which the last check of this
        // method depends on.
        kvtest::WriteDataFile(root.path(), "Profiles/Default.dat",
                              "[IRC]\r\nnick=tester\r\nserver=127.0.0.1\r\nport=1\r\n[Perform]\r\nAutoConnect=0\r\n"
                              "[Script]\r\nFile=main.ops\r\nUse=1\r\n[Ask]\r\nScriptLoad=0\r\n");
        frm = std::make_unique<TFrmKelvarn>(std::vector<std::string>{"-r", root.path().toStdString(), "-noregister"});
        ASSERT_FALSE(frm->EndRequested());
        frm->resize(900, 600);
        frm->show();
        Settle();
        // Shows that main.ops was found and loaded, so a later failure is about menus and not
        // about the start.
        ASSERT_TRUE(frm->Scripts().HasScriptProcedure("Build"));
    }
    void TearDown() override
    {
        frm->close();
        frm.reset();
        // Lets deferred deletions from closing the window run now, before the next test builds its
        // own.
        Settle();
    }

    // The items of Menu by caption (sub-menus searched too).
    static QAction* Item(QMenu* menu, const QString& caption)
    {
        // Searches depth first in menu order, so the first match wins when captions repeat. The
        // text is compared with its "&" marks, so callers pass "&More" and not "More".
        for (QAction* a : menu->actions()) {
            if (a->text() == caption)
                return a;
            if (a->menu())
                if (QAction* found = Item(a->menu(), caption))
                    return found;
        }
        return nullptr;
    }
    // One expression of the menu functions, run by a program of its own.
    static std::string Eval(const std::string& expression)
    {
        TRAI2Program p;
        // The expression is pasted into the source as it stands, so script strings must bring
        // their own single quotes. The result comes back as text, such as "True" or a number;
        // callers compare strings or convert it.
        p.SetSource("unit T;\nfunction main: variant;\nbegin\n  Result := " + expression + ";\nend;\nend.\n");
        p.Execute();
        return VarToString(p.ResultValue);
    }
    // Takes several statements as well, joined by semicolons, since the text lands between begin
    // and end.
    static void Do(const std::string& statement)
    {
        TRAI2Program p;
        p.SetSource("unit T;\nfunction main: variant;\nbegin\n  " + statement + ";\nend;\nend.\n");
        p.Execute();
    }

    // Opens Popup and the sub-menu of Item and saves both in one picture,
    // where they stand on the screen, as File in the build folder.
    void SaveMenuPicture(QMenu* popup, QAction* item, const char* file)
    {
        popup->popup(frm->mapToGlobal(QPoint(40, 40)));
        Settle();
        // The sub-menu is opened by hand at the right edge of its item, where a user would see it;
        // marking the item active draws it highlighted.
        popup->setActiveAction(item);
        item->menu()->popup(popup->mapToGlobal(popup->actionGeometry(item).topRight()));
        Settle();
        ASSERT_TRUE(popup->isVisible());
        ASSERT_TRUE(item->menu()->isVisible());
        // The smallest rectangle on the screen that holds both menus; its top left corner becomes
        // the picture's origin.
        const QRect area = popup->geometry().united(item->menu()->geometry());
        QImage shot(area.size(), QImage::Format_RGB32);
        // A new QImage has undefined pixels, and the two menus do not fill the whole rectangle.
        shot.fill(Qt::darkGray);
        QPainter painter(&shot);
        // Subtracting the origin turns screen positions into picture positions: a pop-up at (50,
        // 60) in an area starting at (50, 55) is drawn at (0, 5).
        painter.drawPixmap(popup->geometry().topLeft() - area.topLeft(), popup->grab());
        painter.drawPixmap(item->menu()->geometry().topLeft() - area.topLeft(), item->menu()->grab());
        painter.end();
        EXPECT_TRUE(shot.save(QDir(KV_BUILD_DIR).filePath(file)));
        item->menu()->hide();
        popup->hide();
    }

    QTemporaryDir root;
    std::unique_ptr<TFrmKelvarn> frm;
};

TEST_F(ScriptMenus, TheChannelPopupShowsWhatTheScriptBuilt)
{
    // The items that other tests have added may have used up numbers, so the IDs below are counted
    // from here.
    const int32_t first = LastScriptMenuID() + 1;
    frm->Scripts().FireScriptEvent("Build", {});
    // IDs count on across the pop-ups: 11 channel items, then the nick
    // list's item.
    ASSERT_EQ(g_log.size(), 3u);
    // In the order Build adds them: Greet +0, Away +1, Quiet +2, Loud +3, the separator +4, More
    // +5, Slap +6, Wave +7, Wave hard +8, Hidden +9 and Disabled +10. The nick list's Whois
    // follows with +11.
    EXPECT_EQ(g_log[0], std::to_string(first + 8));
    EXPECT_EQ(g_log[1], std::to_string(first + 11));
    EXPECT_EQ(g_log[2], std::to_string(first) + " " + std::to_string(first + 1) + " " + std::to_string(first + 5) +
                            " " + std::to_string(first + 7));

    QMenu* popup = frm->ChanPopup;
    // Eight of the eleven stand at the top level, hidden and disabled ones included; Slap, Wave
    // and Wave hard are further down.
    ASSERT_EQ(popup->actions().size(), 8);
    QAction* greet = Item(popup, "&Greet everyone");
    ASSERT_NE(greet, nullptr);
    EXPECT_EQ(greet->data().toInt(), first);
    // The action keeps its ID in data() and the name of its procedure in the tool tip.
    EXPECT_EQ(greet->toolTip(), "Greet");
    // After the bitmap, the arguments are enabled, checked, default, radio, group, visible and
    // image index. The third of them is True for Greet alone, which makes it the default item.
    EXPECT_EQ(popup->defaultAction(), greet);
    EXPECT_TRUE(Item(popup, "Set &away")->isChecked());
    EXPECT_FALSE(Item(popup, "Quiet")->isChecked());
    EXPECT_TRUE(Item(popup, "Loud")->isChecked());
    EXPECT_TRUE(popup->actions()[4]->isSeparator());
    QAction* more = Item(popup, "&More");
    ASSERT_NE(more->menu(), nullptr);
    ASSERT_EQ(more->menu()->actions().size(), 2);
    EXPECT_EQ(Item(more->menu(), "Wave")->menu()->actions().value(0)->text(), "Wave hard");
    EXPECT_FALSE(Item(popup, "Hidden")->isVisible());
    EXPECT_FALSE(Item(popup, "Disabled")->isEnabled());
    ASSERT_EQ(frm->NickPopup->actions().size(), 1);
    EXPECT_EQ(frm->NickPopup->actions()[0]->data().toInt(), first + 11);

    // The pop-up and its open sub-menu as the user sees them.
    SaveMenuPicture(popup, more, "script-chanpopup.png");
}

TEST_F(ScriptMenus, AClickRunsTheProcedureAndLeavesTheCheckedStateToTheScript)
{
    // The test needs a channel window because a click on an item is expected to put the focus back
    // into that window's command line.
    TWindow* chan = AllServers->GetServer(0)->Channels->AddChannel("#kv")->Window;
    SessionWindows()->CompleteChannelWindow(chan);
    chan->Show();
    Settle();
    frm->Scripts().FireScriptEvent("Build", {});
    // Drops the three entries Build has logged, so that only clicks are recorded from here on.
    g_log.clear();
    QMenu* popup = frm->ChanPopup;

    // A real click on the shown pop-up.
    popup->popup(frm->mapToGlobal(QPoint(40, 40)));
    Settle();
    QAction* away = Item(popup, "Set &away");
    // An item's geometry is meaningful only once the pop-up is laid out, hence the popup and
    // Settle before it.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(away).center());
    Settle();
    ASSERT_EQ(g_log, std::vector<std::string>{"away"});
    // Qt flips a checkable action when it is clicked. Away was built as checked and must still be
    // so, since only the script may change it.
    EXPECT_TRUE(away->isChecked());
    EXPECT_EQ(Eval("MenuChecked(" + std::to_string(away->data().toInt()) + ")"), "True");
    EXPECT_EQ(QApplication::focusWidget(), chan->Form->EdtCommand);

    // Radio items keep their states too; the procedure gets one Null.
    Item(popup, "Quiet")->trigger();
    // Both items belong to radio group 1, where Qt would move the check to the one clicked. The
    // state set by Build has to survive.
    Item(popup, "Loud")->trigger();
    Item(popup, "&Greet everyone")->trigger();
    EXPECT_FALSE(Item(popup, "Quiet")->isChecked());
    EXPECT_TRUE(Item(popup, "Loud")->isChecked());
    // main.ops has no procedure named Quiet, so that click logs nothing. The 1 after "greet" is
    // the type code of Null.
    EXPECT_EQ(g_log, (std::vector<std::string>{"away", "loud", "greet 1"}));
    // A checked radio item unchecks its group; Value 2 is not "checked".
    const std::string quiet = std::to_string(Item(popup, "Quiet")->data().toInt());
    Do("SetMenuChecked(" + quiet + ", 1)");
    // Going through the script function, the group does apply: checking Quiet takes the check from
    // Loud.
    EXPECT_TRUE(Item(popup, "Quiet")->isChecked());
    EXPECT_FALSE(Item(popup, "Loud")->isChecked());
    Do("SetMenuChecked(" + quiet + ", 2)");
    EXPECT_EQ(Eval("MenuChecked(" + quiet + ")"), "False");

    // A sub-sub-item runs its procedure; one that clears its own pop-up
    // while it runs leaves nothing behind.
    Item(popup, "Wave hard")->trigger();
    // Slap stands inside the pop-up that its procedure clears, so the action is removed while its
    // own trigger is still running. It has to live until that call returns.
    Item(popup, "Slap")->trigger();
    EXPECT_EQ(g_log.back(), "slap");
    EXPECT_EQ(g_log[g_log.size() - 2], "wave hard");
    // The items are gone from the menu at once, while the objects may stay until their deferred
    // deletion; hence the Settle before the children are searched.
    EXPECT_TRUE(popup->actions().isEmpty());
    Settle();
    // Script items carry their ID in data(), so a child with valid data would be one that was left
    // behind. The pop-up's other actions have none.
    for (const QAction* left : popup->findChildren<QAction*>())
        EXPECT_FALSE(left->data().isValid()) << left->text().toStdString();

    // Once another script is loaded, the old procedure is gone: the item
    // does nothing.
    QAction* whois = frm->NickPopup->actions().value(0);
    ASSERT_NE(whois, nullptr);
    // Clearing the channel pop-up left the nick list's item alone. Its procedure is Greet, which
    // other.ops does not have.
    ASSERT_TRUE(frm->Scripts().LoadScript("other.ops", false, false));
    g_log.clear();
    whois->trigger();
    EXPECT_TRUE(g_log.empty());
}

// Builds a small tree in one pop-up with single items in two others, then checks that an ID
// reaches its item at any depth and that unknown IDs do nothing.
TEST_F(ScriptMenus, IdsFindItemsInAnyPopupAndNothingElse)
{
    const auto id = [](const std::string& s) { return std::stoi(s); };
    // The checks further down show where the numbers lead: 1004 to QueryPopup, 1006 to StatusPopup
    // and 1002 to ChanPopup.
    const int32_t query = id(Eval("AddMenuItem(1004, 'Q', 'Greet')"));
    const int32_t parent = id(Eval("AddMenuItem(1006, 'Parent', '')"));
    const int32_t child = id(Eval("AddMenuItem(" + std::to_string(parent) + ", 'Child', '')"));
    // This item and the next give the tree something after the child and after the parent, so a
    // search that stops at the last entry of a level would miss the grandchild.
    Eval("AddMenuItem(" + std::to_string(parent) + ", 'After child', '')");
    Eval("AddMenuItem(1006, 'After parent', '')");
    const int32_t grandchild = id(Eval("AddMenuItem(" + std::to_string(child) + ", 'Grandchild', 'Greet')"));
    EXPECT_EQ(child, parent + 1);
    // The two items in between have taken parent + 2 and parent + 3.
    EXPECT_EQ(grandchild, parent + 4);
    // Under no item, under 0 and under a number past the last: 0, and the
    // counter does not move.
    for (const std::string& menu : {std::string("0"), std::string("1001"), std::to_string(grandchild + 100)})
        EXPECT_EQ(Eval("AddMenuItem(" + menu + ", 'x', '')"), "0") << menu;
    // The three refused calls used no number, so the next item follows the grandchild directly.
    EXPECT_EQ(id(Eval("AddMenuItem(1002, 'Next', '')")), grandchild + 1);

    // Every change reaches the grandchild, whose parent has items after it.
    const std::string g = std::to_string(grandchild);
    // The 2 for visible counts as False, so the item is expected to be hidden.
    Do("SetMenuCaption(" + g + ", 'Renamed'); SetMenuEnabled(" + g + ", 0); SetMenuVisible(" + g + ", 2)");
    QAction* found = FindScriptMenuItem(grandchild);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->text(), "Renamed");
    EXPECT_FALSE(found->isEnabled());
    EXPECT_FALSE(found->isVisible());
    // Under an item, AddMenuItemEx uses only the image index.
    const int32_t exSub = id(Eval("AddMenuItemEx(" + g + ", 'Ex', 'Greet', '', False, True, True, True, 3, False, 7)"));
    // The call asked for a disabled, checked, default and hidden radio item in group 3. The checks
    // below expect none of that, only the 7 at the end.
    QAction* ex = FindScriptMenuItem(exSub);
    ASSERT_NE(ex, nullptr);
    EXPECT_TRUE(ex->isEnabled());
    EXPECT_TRUE(ex->isVisible());
    EXPECT_FALSE(ex->isChecked());
    EXPECT_EQ(ex->actionGroup(), nullptr);
    EXPECT_EQ(found->menu()->defaultAction(), nullptr);
    EXPECT_EQ(ex->property("ImageIndex").toInt(), 7);
    // ID 0 and unknown IDs change nothing and read as unchecked.
    Do("SetMenuChecked(0, 1); SetMenuCaption(0, 'x'); RemoveMenuItem(0); SetMenuEnabled(999999, 1)");
    EXPECT_EQ(Eval("MenuChecked(0)"), "False");
    EXPECT_EQ(FindScriptMenuItem(0), nullptr);

    // Removing the parent takes its sub-items along.
    Do("RemoveMenuItem(" + std::to_string(parent) + ")");
    EXPECT_EQ(FindScriptMenuItem(parent), nullptr);
    EXPECT_EQ(FindScriptMenuItem(grandchild), nullptr);
    // "After parent" is what remains, since it stood beside the removed item and not under it.
    EXPECT_EQ(frm->StatusPopup->actions().size(), 1);

    // Clearing the private-chat pop-up leaves the others as they are.
    Do("ClearMenu(1004); ClearMenu(5)");
    // ClearMenu(5) names no pop-up and changes nothing, so one item each is still left in the
    // status and channel pop-ups.
    EXPECT_EQ(FindScriptMenuItem(query), nullptr);
    EXPECT_TRUE(frm->QueryPopup->actions().isEmpty());
    EXPECT_EQ(frm->StatusPopup->actions().size(), 1);
    EXPECT_EQ(frm->ChanPopup->actions().size(), 1);
}

TEST_F(ScriptMenus, PicturesComeFromAFileOnlyWithoutAnImageIndex)
{
    const QString picture = root.filePath("pic.png");
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    // Wrapped in single quotes, as the path is pasted into script source.
    const std::string file = "'" + picture.toStdString() + "'";
    struct Case {
        std::string File;
        int ImageIndex;
        bool HasPicture;
    };
    // A file counts only with index -1. In the second case the 5 wins over the file, and picture 5
    // of the list is blank, so no icon shows. A missing file and one that is no picture also give
    // no icon, yet the item is still added.
    const Case cases[] = {
        {file, -1, true},
        {file, 5, false},
        {"'" + root.filePath("missing.png").toStdString() + "'", -1, false},
        {"'" + root.filePath("Profiles/Default.dat").toStdString() + "'", -1, false},
    };
    for (const Case& c : cases) {
        const int32_t id = std::stoi(Eval("AddMenuItemEx(1002, 'Pic', '', " + c.File +
                                          ", True, False, False, False, 0, True, " + std::to_string(c.ImageIndex) + ")"));
        QAction* item = FindScriptMenuItem(id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(!item->icon().isNull(), c.HasPicture) << c.File << " " << c.ImageIndex;
        // The index is kept on the item as given, whether or not a picture came of it.
        EXPECT_EQ(item->property("ImageIndex").toInt(), c.ImageIndex);
    }
}

// The pixels of an icon; null for a null icon.
QImage Pixels(const QIcon& icon)
{
    return icon.isNull() ? QImage()
                         : icon.pixmap(QSize(HighResImageSide, HighResImageSide)).toImage().convertToFormat(
                               QImage::Format_ARGB32);
}

// The icon shows the list's picture Index (up to the rounding of its
// premultiplied pixels).
bool ShowsImage(const QIcon& icon, const vcl::TCustomImageList* images, int index)
{
    const QImage shown = Pixels(icon);
    const QImage listed = images->Image(index).convertToFormat(QImage::Format_ARGB32);
    // A null icon gives an image of size 0, so it fails here against any real picture.
    if (shown.size() != listed.size())
        return false;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y), b = listed.pixel(x, y);
            // Transparency survives the conversion almost unchanged, so it gets the tight limit of
            // 2.
            if (std::abs(qAlpha(a) - qAlpha(b)) > 2)
                return false;
            // Colours are compared only where the picture is fairly opaque. Premultiplied pixels
            // lose colour steps as alpha falls: at alpha 16, one step is worth about 255 / 16, or
            // 16, which is already more than the 8 allowed.
            if (qAlpha(b) > 64 && (std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 ||
                                   std::abs(qBlue(a) - qBlue(b)) > 8))
                return false;
        }
    return true;
}

TEST_F(ScriptMenus, ItemsShowThePicturesOfTheMainWindowsImageList)
{
    const vcl::TCustomImageList* images = frm->HighResImgs.get();
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->Count(), HighResImageCount);
    // Every number the menus and trees use has a picture of its own; the
    // others are blank.
    const int meaningful[] = {ImgHelpFile,    ImgTextFile,     ImgServer,    ImgQuery,        ImgChannel,
                              ImgDCCChat,     ImgDCCFile,      ImgConnected, ImgOpenURL,      ImgUserOnline,
                              ImgUserOffline, ImgOffline,      ImgAddFavourite, ImgDCCReceive, ImgDCCSend,
                              ImgUserMatched, ImgDescribeFavourite, ImgCopy};
    for (int i : meaningful)
        EXPECT_FALSE(ImageListIcon(images, i).isNull()) << i;
    EXPECT_TRUE(ImageListIcon(images, 5).isNull());
    // If these two looked alike, the comparisons below could not tell the right picture from a
    // wrong one.
    EXPECT_NE(images->Image(ImgChannel), images->Image(ImgQuery));

    const QString picture = root.filePath("pic.png");
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(picture));
    const std::string file = "'" + picture.toStdString() + "'";
    // Adds a plain, visible item and returns its ID. The bitmap goes into the script as it is, so
    // callers include its quotes and pass '' for none.
    const auto ex = [&](int32_t menu, const std::string& caption, const std::string& bitmap, int index) {
        return std::stoi(Eval("AddMenuItemEx(" + std::to_string(menu) + ", '" + caption + "', '', " + bitmap +
                              ", True, False, False, False, 0, True, " + std::to_string(index) + ")"));
    };
    struct Case {
        const char* Caption;
        std::string Bitmap;
        int Index;
        int Shows;  // the list's picture; -1 none, -2 the file's
    };
    // Valid indexes run from 0 to HighResImageCount - 1. "Past the end" uses the first number
    // beyond them and also names the file, which must not step in: only -1 lets the file count.
    const Case top[] = {
        {"Channels", "''", ImgChannel, ImgChannel},
        {"Servers", file, ImgServer, ImgServer},
        {"From a file", file, -1, -2},
        {"No picture", "''", -1, -1},
        {"Past the end", file, HighResImageCount, -1},
        {"Far past the end", "''", 1 << 30, -1},
        {"Below zero", "''", -7, -1},
    };
    int32_t parent = 0;
    for (const Case& c : top) {
        const int32_t id = ex(TagChanPopup, c.Caption, c.Bitmap, c.Index);
        // Keeps the ID of the first item only; the sub-items below are hung under it.
        parent = parent ? parent : id;
        QAction* item = FindScriptMenuItem(id);
        ASSERT_NE(item, nullptr) << c.Caption;
        const QImage shown = Pixels(item->icon());
        // The file is one solid colour, so a single pixel is enough to recognise it. List pictures
        // are compared in full.
        if (c.Shows == -1)
            EXPECT_TRUE(shown.isNull()) << c.Caption;
        else if (c.Shows == -2)
            EXPECT_EQ(shown.pixel(8, 8), QColor(Qt::red).rgb()) << c.Caption;
        else
            EXPECT_TRUE(ShowsImage(item->icon(), images, c.Shows)) << c.Caption;
    }
    // Sub-items take the pictures of the pop-up their parent stands in.
    const int32_t query = ex(parent, "Queries", "''", ImgQuery);
    // AddMenuItem takes no image index, so this item shows that a sub-item gets no picture from
    // its parent or its neighbours.
    const int32_t plain = std::stoi(Eval("AddMenuItem(" + std::to_string(parent) + ", 'Plain', '')"));
    // Two levels below the pop-up, so the list has to be found through more than the direct
    // parent.
    const int32_t deeper = ex(query, "Deeper", "''", ImgDCCChat);
    EXPECT_TRUE(ShowsImage(FindScriptMenuItem(query)->icon(), images, ImgQuery));
    EXPECT_TRUE(FindScriptMenuItem(plain)->icon().isNull());
    EXPECT_TRUE(ShowsImage(FindScriptMenuItem(deeper)->icon(), images, ImgDCCChat));

    // The pop-up and its sub-menu as the user sees them.
    SaveMenuPicture(frm->ChanPopup, FindScriptMenuItem(parent), "script-popup-images.png");
    EXPECT_FALSE(FindScriptMenuItem(query)->icon().isNull()) << "opening keeps the pictures";

    // A plug-in button's pop-up shows the same list; an item that names a
    // picture gets it when the menu opens.
    int32_t menuCell = 0;
    // The address of menuCell is handed over here, and the button is removed again at the end of
    // the test while that variable still exists.
    TkelvButton* button = frm->ButtonList->Add(nullptr, nullptr, nullptr, "Tool", "", nullptr, &menuCell, false,
                                               true, 0);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(MenuImages(button->Popup()), images);
    // Added straight to the menu without a script function, so nothing but the ImageIndex property
    // tells which picture is wanted.
    QAction* tool = button->Popup()->addAction(QStringLiteral("Server"));
    tool->setProperty("ImageIndex", ImgServer);
    QAction* none = button->Popup()->addAction(QStringLiteral("Nothing"));
    // Far past the end of the list, so opening the menu must leave this item without an icon.
    none->setProperty("ImageIndex", 9999);
    button->Popup()->popup(frm->mapToGlobal(QPoint(60, 60)));
    Settle();
    EXPECT_TRUE(ShowsImage(tool->icon(), images, ImgServer));
    EXPECT_TRUE(none->icon().isNull());
    button->Popup()->hide();
    frm->ButtonList->RemoveButton(button->ID);
    Settle();
}

// The URL menu of a chat window shows the pictures of its four numbered
// items, the rest none; its Send To entries show their window kinds'.
TEST_F(ScriptMenus, TheURLMenuShowsItsPictures)
{
    TWindow* chan = AllServers->GetServer(0)->Channels->AddChannel("#kv")->Window;
    SessionWindows()->CompleteChannelWindow(chan);
    chan->Show();
    Settle();
    ASSERT_TRUE(chan->Form);
    QMenu* menu = chan->Form->URLPopup;
    ASSERT_NE(menu, nullptr);
    const vcl::TCustomImageList* images = frm->HighResImgs.get();
    // The items are looked up by object name, so a changed caption does not matter; -1 marks those
    // that must have no picture.
    const std::pair<const char*, int> items[] = {
        {"blah1", ImgOpenURL},           {"OpeninCurrentBrowser1", -1}, {"CopytoClipboard1", ImgCopy},
        {"AppendToClipboard1", -1},      {"AddtoFavourites1", ImgAddFavourite},
        {"AddToFavourites2", ImgDescribeFavourite},
    };
    for (const auto& [name, image] : items) {
        auto* a = menu->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        if (image < 0)
            EXPECT_TRUE(a->icon().isNull()) << name;
        else
            EXPECT_TRUE(ShowsImage(a->icon(), images, image)) << name;
    }
    menu->popup(frm->mapToGlobal(QPoint(40, 40)));
    Settle();
    // Read only after the menu has been opened and has settled, so the entries checked are those
    // the user would see.
    const QList<QAction*> sendTo = chan->Form->SendTo->actions();
    ASSERT_FALSE(sendTo.isEmpty());
    // The only channel made here comes first in the list, and its picture has to be the one for
    // channels.
    EXPECT_EQ(sendTo.first()->text(), "#kv");
    EXPECT_TRUE(ShowsImage(sendTo.first()->icon(), images, ImgChannel));
    menu->hide();
}

// Calls the menu functions directly, without a script program for each item, and fills one pop-up
// up to the limit.
TEST_F(ScriptMenus, TheNumberOfItemsIsBounded)
{
    for (int i = 0; i < MaxScriptMenuItems; ++i)
        ASSERT_NE(AddScriptMenuItem(1003, "n", ""), 0);
    const int32_t last = LastScriptMenuID();
    // The limit holds across the pop-ups: 1003 took all the items, yet adding to 1002 is refused.
    // A refusal returns 0 and leaves the counter where it was.
    EXPECT_EQ(AddScriptMenuItem(1002, "one too many", ""), 0);
    EXPECT_EQ(LastScriptMenuID(), last);
    ClearScriptMenu(1003);
    Settle();
    // Clearing makes room again but gives no numbers back: the new item gets last + 1, so an old
    // ID cannot come to mean a different item.
    EXPECT_EQ(AddScriptMenuItem(1002, "room again", ""), last + 1);
}

} // namespace
