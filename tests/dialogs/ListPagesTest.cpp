// The option pages that edit lists, on real widgets over real files: the
// IRC Servers page and its editors over a servers.dat, the Ignore List,
// Highlight Settings and Nicklist Settings pages over a profile file, the
// markup the description boxes draw, and a picture of each page and editor
// (list-page-*.png and list-editor-*.png in the build folder). The modal
// editors are filled by the test where a user would type into them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/FrmKelvarnSource.h"
#include "core/Filters.h"
#include "core/NickRules.h"
#include "core/SessionTestSupport.h"
#include "core/StartupProfile.h"
#include "core/ignores.h"
#include "core/userprofile.h"
#include "dialogs/ColorComboBox.h"
#include "dialogs/FrmAddFilterSource.h"
#include "dialogs/FrmOptionsHolderSource.h"
#include "dialogs/FrmNicklistFilterSource.h"
#include "dialogs/FrmServerEditSource.h"
#include "dialogs/MarkupListBox.h"
#include "dialogs/OpFiltersSource.h"
#include "dialogs/OpIgnoreSource.h"
#include "dialogs/OpNicklistSource.h"
#include "dialogs/OpServerSource.h"
#include "platform/Colors.h"
#include "rtl/IniFiles.h"
#include "support/RecordingMessageBox.h"
#include "support/TestFiles.h"
#include "ui/WindowTestSupport.h"
#include "utils/Global.h"

namespace {

using platform::TColor;

// A profile file in a folder that is also the program's folder, so a
// servers.dat written there is the profile's server list file.
class ProfileFolder {
public:
    // The folder is set and both files are written before LoadFromFile, so the profile and the
    // pages loaded from it find them in place. An empty servers text writes no servers.dat at all,
    // which is how a test starts from a missing server list.
    explicit ProfileFolder(const std::string& ini, const std::string& servers = "")
    {
        RegisterProfileDefaultProviders();
        TUserProfile::SetExecutableFolder(dir.path().toStdString());
        if (!servers.empty())
            kvtest::WriteBytes(ServersFile(), servers);
        kvtest::WriteBytes(ProfileFile(), ini);
        Profile.LoadFromFile(ProfileFile());
    }
    // The executable folder is static state that outlives the fixture. The destructor body runs
    // before the members go, so the setting is cleared while the temporary folder still exists and
    // the next test does not inherit a deleted path.
    ~ProfileFolder() { TUserProfile::SetExecutableFolder(""); }
    std::string ServersFile() const { return dir.path().toStdString() + "/servers.dat"; }
    std::string ProfileFile() const { return dir.path().toStdString() + "/test.dat"; }
    std::string Servers() const { return kvtest::ReadBytes(ServersFile()); }
    // Opens the file anew at each call, so a test sees what is on disk and not what the profile
    // holds in memory. The fallback text tells a missing key from a key with an empty value.
    std::string Key(const std::string& section, const std::string& key) const
    {
        return rtl::TIniFile(ProfileFile()).ReadString(section, key, "<none>");
    }

    // Declared before Profile, so it is destroyed after it: the folder and its files stay until
    // the profile is gone. The pages in the derived fixtures go earlier still.
    QTemporaryDir dir;
    TUserProfile Profile;
};

// Grows the widget to the larger of its two size hints, so that neither cuts the picture short,
// and lets the events settle before the grab. The name comes without its extension. A failed save
// is reported but does not stop the pictures after it.
void Picture(QWidget& w, const std::string& name)
{
    w.resize(w.sizeHint().expandedTo(w.minimumSizeHint()));
    w.show();
    wintest::Settle();
    const QString png = QString::fromStdString(std::string(KV_BUILD_DIR) + "/" + name + ".png");
    EXPECT_TRUE(w.grab().save(png)) << png.toStdString();
}

// ---- the server list file -------------------------------------------------------

const std::string kServers =
    "; Kelvarn test server list\r\n"
    "[AllGroups]\r\n"
    "0=efnet\r\n"
    "1=dalnet\r\n"
    "3=mynet\r\n"
    "\r\n"
    "[Efnet]\r\n"
    "0=irc.efnet.example|EFnet: Random|6667,7000\r\n"
    "1=irc2.efnet.example|EFnet: Another|6660-6669|\r\n"
    "\r\n"
    "[Dalnet]\r\n"
    "0=irc.dal.example|DALnet: Random|6667|\r\n"
    "2=irc2.dal.example|DALnet: Two|7000|\r\n"
    "3=irc3.dal.example|DALnet: Three|7000|\r\n"
    "4=twofields.example|Only Two Fields\r\n"
    "\r\n"
    "[Mynet]\r\n"
    "0=irc.my.example|My Server|6667|letmein\r\n";

// The base is built first, so the page loads from a finished profile. The keys in kServers have
// gaps: 2 is free in AllGroups and 1 in Dalnet. The tests that add entries expect a new one to
// take the lowest free key.
struct ServerPage : ProfileFolder {
    explicit ServerPage(const std::string& servers = kServers)
        : ProfileFolder("[IRC]\r\nServer=irc.default.example\r\nport=6668\r\nPassword=\r\n", servers), page(nullptr)
    {
        page.LoadFromProfile(Profile);
    }
    // The name must be spelled as the combo box shows it, since findText heeds case and gives -1
    // when nothing fits. LoadServerList is called outright, so the rows are read again even when
    // the network was already the current one.
    void Choose(const QString& network)
    {
        page.ServCombo->setCurrentIndex(page.ServCombo->findText(network));
        page.LoadServerList();
    }
    // Gives key:description|host|ports|password for the rows in display order, as in "0:EFnet:
    // Random|irc.efnet.example|6667,7000|". With the file key in front, a test can check the
    // sorting and the key behind a row in one comparison.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int i = 0; i < page.ServerListView->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* r = page.ServerListView->topLevelItem(i);
            rows.push_back(TOpServer::RowKey(r) + ":" + r->text(0).toStdString() + "|" + TOpServer::RowHost(r) + "|" +
                           TOpServer::RowPorts(r) + "|" + TOpServer::RowPassword(r));
        }
        return rows;
    }
    // Takes the position on screen, not the file key: in Efnet, row 0 is the server stored under
    // key 1.
    void Select(int row) { page.ServerListView->setCurrentItem(page.ServerListView->topLevelItem(row)); }
    // The editors answer OK with what Fill typed.
    void ServerEditor(std::function<void(TFrmServerEdit&)> fill)
    {
        // Takes the place of the modal run, so a click on Add or Edit returns at once. The lambda
        // holds its own copy of fill, because it is called after ServerEditor has returned, and it
        // stays in force for later clicks until it is replaced.
        page.RunServerEdit = [fill](TFrmServerEdit& d) {
            fill(d);
            return int(QDialog::Accepted);
        };
    }
    void NetworkEditor(const QString& name)
    {
        page.RunNetworkEdit = [name](TFrmNetworkEdit& d) {
            d.Edit1->setText(name);
            return int(QDialog::Accepted);
        };
    }
    TOpServer page;
};

TEST(ServerPage, ShowsTheNetworksSortedCapitalisedAndEfnetsServersByDescription)
{
    ServerPage s;
    // The later lines index into the combo box, so a wrong count has to end the test here.
    ASSERT_EQ(s.page.ServCombo->count(), 3);
    EXPECT_EQ(s.page.ServCombo->itemText(0), "Dalnet");
    EXPECT_EQ(s.page.ServCombo->itemText(1), "Efnet");
    EXPECT_EQ(s.page.ServCombo->itemText(2), "Mynet");
    EXPECT_EQ(s.page.ServCombo->currentText(), "Efnet");
    // "Another" sorts before "Random", so key 1 comes above key 0. Entry 0 has only three fields
    // in the file, and its password reads as empty.
    EXPECT_EQ(s.Rows(), (std::vector<std::string>{"1:EFnet: Another|irc2.efnet.example|6660-6669|",
                                                  "0:EFnet: Random|irc.efnet.example|6667,7000|"}));
    // The profile's values until a row is chosen; Connect waits for one.
    EXPECT_EQ(s.page.Edit5->text(), "irc.default.example");
    EXPECT_EQ(s.page.Edit6->text(), "6668");
    EXPECT_FALSE(s.page.ConnectButton->isEnabled());
    EXPECT_FALSE(s.page.EditButton->isEnabled());

    // A list of ports gives its first; a range stays a range and saves its low end.
    s.Select(1);
    EXPECT_EQ(s.page.Edit6->text(), "6667");
    EXPECT_TRUE(s.page.ConnectButton->isEnabled());
    s.Select(0);
    EXPECT_EQ(s.page.Edit5->text(), "irc2.efnet.example");
    EXPECT_EQ(s.page.Edit6->text(), "6660-6669");
    s.page.SaveToProfile(s.Profile);
    EXPECT_EQ(s.Key("IRC", "Server"), "irc2.efnet.example");
    EXPECT_EQ(s.Key("IRC", "port"), "6660");

    // Two-field entries are not the page's; the section is found without case.
    s.Choose("Dalnet");
    // Dalnet holds the keys 0, 2, 3 and 4. The entry under 4 has two fields and is left out, which
    // makes three rows.
    EXPECT_EQ(s.Rows().size(), 3u);
    s.Choose("Mynet");
    ASSERT_EQ(s.Rows().size(), 1u);
    s.Select(0);
    // The fourth field of the entry, the password, goes into this box.
    EXPECT_EQ(s.page.Edit1->text(), "letmein");
}

// Comparing the whole text with kServers also catches what a comparison of rows would miss: a lost
// comment line, a lost blank line, or a closing "|" added to Efnet's entry 0, which has none.
TEST(ServerPage, LeavesTheFileByteForByteUntilSomethingChanges)
{
    ServerPage s;
    for (const char* network : {"Dalnet", "Mynet", "Efnet"}) {
        s.Choose(network);
        s.Select(0);
        // The editor's OK with the row as it was writes nothing.
        s.ServerEditor([](TFrmServerEdit&) {});
        s.page.EditServerClick();
    }
    s.page.SaveToProfile(s.Profile);
    EXPECT_EQ(s.Servers(), kServers);

    // A server added and deleted again leaves the file as it was.
    s.Choose("Mynet");
    s.ServerEditor([](TFrmServerEdit& d) {
        d.Edit1->setText("irc.new.example");
        d.Edit3->setText("A New One");
        d.Edit2->setText("6667");
    });
    s.page.AddServerClick();
    ASSERT_EQ(s.Rows().size(), 2u);
    // "A New One" sorts before "My Server", so the added server is row 0.
    s.Select(0);
    // Ends the test if another row is selected, because the delete below acts on the selected row
    // and would take the wrong server.
    ASSERT_EQ(s.page.Edit5->text(), "irc.new.example");
    s.page.DeleteServerClick();
    EXPECT_EQ(s.Servers(), kServers);
}

TEST(ServerPage, AddsEditsAndDeletesServersUnderTheirKeys)
{
    ServerPage s;
    s.Choose("Dalnet");
    s.ServerEditor([](TFrmServerEdit& d) {
        EXPECT_EQ(d.windowTitle(), "Add Server");
        d.Edit1->setText("irc.gap.example");
        d.Edit3->setText("DALnet: Gap | Filled"); // a "|" would split the entry
        d.Edit2->setText("6667,6668");
    });
    s.page.AddServerClick();
    // This object is read again after the edit and the delete below, so the checks rely on its
    // reads showing what the page wrote after it was made.
    rtl::TIniFile ini(s.ServersFile());
    // The new server fills the gap at key 1 and is not put after key 4. The "|" in the description
    // becomes one space, which with the spaces around it makes three. The empty password leaves
    // the closing "|".
    EXPECT_EQ(ini.ReadString("Dalnet", "1", ""), "irc.gap.example|DALnet: Gap   Filled|6667,6668|");
    EXPECT_EQ(s.Rows().size(), 4u);

    s.Select(0); // DALnet: Gap
    s.ServerEditor([](TFrmServerEdit& d) {
        EXPECT_EQ(d.windowTitle(), "Edit Server");
        // The editor opens with the stored values, and only the ports are changed here. The host
        // and description in the entry read afterwards must therefore have come through the editor
        // untouched.
        EXPECT_EQ(d.Edit1->text(), "irc.gap.example");
        EXPECT_EQ(d.Edit2->text(), "6667,6668");
        d.Edit2->setText("7000");
    });
    s.page.EditServerClick();
    // An edited server keeps its key, 1, so its neighbours in the file do not move.
    EXPECT_EQ(ini.ReadString("Dalnet", "1", ""), "irc.gap.example|DALnet: Gap   Filled|7000|");

    s.Select(0);
    s.page.DeleteServerClick();
    EXPECT_FALSE(ini.ValueExists("Dalnet", "1"));
    EXPECT_EQ(s.Rows().size(), 3u);
    // The deleted row was the selected one and no other takes its place, so the buttons that need
    // a row are off again.
    EXPECT_FALSE(s.page.EditButton->isEnabled());
}

TEST(ServerPage, APasswordMakesTheFileOwnerOnly)
{
    ServerPage s;
    // Sets the starting mode outright, so the test does not depend on the umask of the machine it
    // runs on.
    QFile::setPermissions(QString::fromStdString(s.ServersFile()),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    s.Choose("Efnet");
    s.ServerEditor([](TFrmServerEdit& d) {
        d.Edit1->setText("irc.open.example");
        d.Edit3->setText("No Password");
    });
    s.page.AddServerClick();
    // Saving a server without a password leaves the mode alone, so others can still read the file.
    EXPECT_TRUE(QFile::permissions(QString::fromStdString(s.ServersFile())) & QFile::ReadOther);
    s.ServerEditor([](TFrmServerEdit& d) {
        d.Edit1->setText("irc.closed.example");
        d.Edit3->setText("With Password");
        d.Edit4->setText("hush");
    });
    s.page.AddServerClick();
    const auto mode = QFile::permissions(QString::fromStdString(s.ServersFile()));
    // The four bits are tested together, so any one of them left set fails the check.
    EXPECT_FALSE(mode & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));
    // Efnet began with keys 0 and 1. The server without a password took 2, so this one is under 3.
    // The ports were left blank, which puts two bars in a row before the password.
    EXPECT_EQ(rtl::TIniFile(s.ServersFile()).ReadString("Efnet", "3", ""), "irc.closed.example|With Password||hush");
}

TEST(ServerPage, AddsRenamesAndDeletesNetworks)
{
    ServerPage s;
    s.NetworkEditor("Testnet");
    s.page.AddNetworkClick();
    rtl::TIniFile ini(s.ServersFile());
    // AllGroups holds 0, 1 and 3, so the new network takes the free number 2.
    EXPECT_EQ(ini.ReadString("AllGroups", "2", ""), "Testnet");
    // A new network is not empty: it starts with one placeholder server, which is the single row
    // counted below.
    EXPECT_EQ(ini.ReadString("Testnet", "0", ""), "irc.example.net|Dummy Server|6667|");
    EXPECT_EQ(s.page.ServCombo->currentText(), "Testnet");
    EXPECT_EQ(s.Rows().size(), 1u);

    // A new name keeps the servers, renumbered from 0 in file order.
    s.Choose("Dalnet");
    s.NetworkEditor("DALnet2");
    s.page.EditNetworkClick();
    // Renaming changes the value under the network's number and keeps the number itself.
    EXPECT_EQ(ini.ReadString("AllGroups", "1", ""), "DALnet2");
    EXPECT_FALSE(ini.SectionExists("Dalnet"));
    EXPECT_EQ(ini.ReadString("DALnet2", "0", ""), "irc.dal.example|DALnet: Random|6667|");
    EXPECT_EQ(ini.ReadString("DALnet2", "1", ""), "irc2.dal.example|DALnet: Two|7000|");
    // The old keys 0, 2, 3 and 4 become 0, 1, 2 and 3. The two-field entry is not shown as a row,
    // yet it moves along with the others and is not lost.
    EXPECT_EQ(ini.ReadString("DALnet2", "3", ""), "twofields.example|Only Two Fields");
    EXPECT_EQ(s.page.ServCombo->currentText(), "DALnet2");

    s.page.DeleteNetworkClick();
    // Deleting takes away both the number in AllGroups and the network's own section, then the
    // page goes to a network that is still there.
    EXPECT_FALSE(ini.ValueExists("AllGroups", "1"));
    EXPECT_FALSE(ini.SectionExists("DALnet2"));
    EXPECT_EQ(s.page.ServCombo->currentText(), "Efnet");
}

TEST(ServerPage, TheNetworkEditorRefusesNamesTheFileCannotHold)
{
    // NameProblem gives an empty text for a name that can be used and a message otherwise. Blanks
    // alone count as no name.
    for (const char* bad : {"", "   ", "net]work", "a=b"})
        EXPECT_FALSE(TFrmNetworkEdit::NameProblem(bad).empty()) << bad;
    EXPECT_TRUE(TFrmNetworkEdit::NameProblem("Good Net").empty());

    // Keeps a record of the message a refused OK brings up. The count is one after the bad name
    // and must still be one after the good name.
    kvtest::RecordingMessageBox box;
    TFrmNetworkEdit editor;
    // Shown without a modal run, so the test goes on and can ask whether OK closed the editor.
    editor.show();
    editor.Edit1->setText("bad]name");
    editor.OKButton->click();
    EXPECT_TRUE(editor.isVisible());
    // 0 is also the value of QDialog::Rejected, so this shows only that OK was not accepted. The
    // visibility check before it shows that the editor is still open.
    EXPECT_EQ(editor.result(), 0);
    ASSERT_EQ(box.Calls.size(), 1u);
    editor.Edit1->setText("goodname");
    editor.OKButton->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(box.Calls.size(), 1u);
}

// A missing server list file: the profile's values work, and adding a
// network makes the file beside the program, after which servers go in.
TEST(ServerPage, WithoutAServerListFileAddingANetworkMakesIt)
{
    // An empty text makes the fixture write no servers.dat.
    ServerPage s("");
    EXPECT_EQ(s.page.ServCombo->count(), 0);
    s.NetworkEditor("Nowhere");
    s.page.AddNetworkClick();
    ASSERT_TRUE(rtl::FileExists(s.ServersFile()));
    rtl::TIniFile ini(s.ServersFile());
    EXPECT_EQ(ini.ReadString("AllGroups", "0", ""), "Nowhere");
    EXPECT_EQ(s.page.ServCombo->currentText(), "Nowhere");
    EXPECT_EQ(s.Rows().size(), 1u);
    s.ServerEditor([](TFrmServerEdit& d) {
        d.Edit1->setText("irc.nowhere.example");
        d.Edit3->setText("Nowhere: First");
    });
    s.page.AddServerClick();
    EXPECT_EQ(s.Rows().size(), 2u);
    // The placeholder server has key 0, so the first one typed in gets 1. With neither ports nor
    // password the entry ends in two bars.
    EXPECT_EQ(ini.ReadString("Nowhere", "1", ""), "irc.nowhere.example|Nowhere: First||");

    s.page.Edit6->setText("notaport");
    s.page.Edit5->setText("irc.saved.example");
    // The host is written before the port is converted, so it is already in the file when the text
    // that is no number raises the exception.
    EXPECT_THROW(s.page.SaveToProfile(s.Profile), rtl::EConvertError);
    EXPECT_EQ(s.Key("IRC", "Server"), "irc.saved.example");
}

// ---- the ignore list --------------------------------------------------------------

struct IgnorePage : ProfileFolder {
    // Only the profile file is needed here, so no server list is passed to the base.
    explicit IgnorePage(const std::string& ini) : ProfileFolder(ini), page(nullptr)
    {
        page.LoadFromProfile(Profile);
    }
    void Answer(const std::string& text, bool ok = true)
    {
        // Notes the title, the prompt and the value offered, then answers as a user would. On a
        // cancel it returns false and leaves value as it was. The text and the answer are copied
        // into the lambda, because they are used after Answer has returned; asked is reached
        // through this.
        page.InputQuery = [=, this](const std::string& title, const std::string& prompt, std::string& value) {
            asked.push_back(title + "/" + prompt + "/" + value);
            if (ok)
                value = text;
            return ok;
        };
    }
    std::vector<std::string> asked;
    TOpIgnore page;
};

TEST(IgnorePage, EditsCopiesAndSavesTheLettersInKindOrder)
{
    IgnorePage s("[EXTRAS]\r\nIgnoreList=1\r\n[Ignore]\r\n0=*!*@spam.example|c\r\n1=bad!*@*|pn\r\n2=x!*@*|x\r\n");
    ASSERT_EQ(s.page.ListBox2->count(), 3);
    EXPECT_EQ(s.page.ListBox2->currentRow(), 0);
    EXPECT_TRUE(s.page.KindBoxes[ikChannel]->isChecked());
    EXPECT_FALSE(s.page.KindBoxes[ikPrivate]->isChecked());
    s.page.ListBox2->setCurrentRow(1);
    // A click turns a box over. Row 1 starts as "pn", so this one clears p and the next two set a
    // and c.
    s.page.KindBoxes[ikPrivate]->click();
    s.page.KindBoxes[ikAction]->click();
    s.page.KindBoxes[ikChannel]->click();
    // Nothing reaches the profile before the save.
    EXPECT_EQ(s.Profile.Ignores().GetIgnore(1)->Letters, "pn");

    s.Answer("new!*@*");
    s.page.AddClick();
    EXPECT_EQ(s.asked.back(), "New Ignore/Enter new ignore hostmask/");
    // A new mask goes to the end and is selected: after rows 0 to 2 it is row 3, with no kind
    // ticked yet.
    EXPECT_EQ(s.page.ListBox2->currentRow(), 3);
    for (QCheckBox* box : s.page.KindBoxes)
        EXPECT_FALSE(box->isChecked());
    s.Answer("BAD!*@*"); // the same mask as row 1 without case: lost at the save
    s.page.AddClick();
    s.page.SaveToProfile(s.Profile);
    EXPECT_EQ(s.Key("Ignore", "0"), "*!*@spam.example|c");
    // The clicks set a before c, but the letters are written in the order of the kinds: "pn"
    // without p and with a and c gives "cna".
    EXPECT_EQ(s.Key("Ignore", "1"), "bad!*@*|cna");
    EXPECT_EQ(s.Key("Ignore", "2"), "x!*@*|x");
    // No kind ticked: every kind but the exception.
    EXPECT_EQ(s.Key("Ignore", "3"), "new!*@*|cpntikdfag");
    EXPECT_EQ(s.Key("Ignore", "4"), "<none>");
    // A second page reads the saved letters back. The entry that was left with no kind ticked now
    // shows as ticked the kinds the save gave it.
    TOpIgnore again(nullptr);
    again.LoadFromProfile(s.Profile);
    again.ListBox2->setCurrentRow(3);
    for (int kind = 0; kind < IgnoreKindCount; ++kind)
        EXPECT_EQ(again.KindBoxes[size_t(kind)]->isChecked(), kind != ikException) << kind;
}

TEST(IgnorePage, AddAndEditRefuseAnEmptyMask)
{
    IgnorePage s("[EXTRAS]\r\nIgnoreList=1\r\n[Ignore]\r\n0=keep!*@*|c\r\n");
    // The question is answered with OK but without text, which has to be treated like no answer at
    // all.
    s.Answer("");
    s.page.AddClick();
    EXPECT_EQ(s.page.ListBox2->count(), 1);
    s.page.EditClick();
    // An edit passes an empty prompt, hence the two slashes, and offers the current mask as the
    // value to change.
    EXPECT_EQ(s.asked.back(), "Edit Ignore//keep!*@*");
    EXPECT_EQ(s.page.ListBox2->item(0)->text(), "keep!*@*");
    s.Answer("other", false); // cancelled
    s.page.EditClick();
    EXPECT_EQ(s.page.Entries()[0].Mask, "keep!*@*");
    s.Answer("changed!*@*");
    s.page.EditClick();
    s.page.SaveToProfile(s.Profile);
    // The new mask keeps the letters of the entry it replaces.
    EXPECT_EQ(s.Key("Ignore", "0"), "changed!*@*|c");
}

TEST(IgnorePage, DeleteSelectsTheRowThatTakesItsPlace)
{
    struct Case {
        int Delete;
        int Selected; // afterwards
        const char* Mask;
    };
    // With three rows, deleting the last one selects the row before it. Deleting 1 or 0 keeps the
    // row number, which now belongs to the next mask. A new page is made for each case, because
    // the delete changes the list and the file.
    for (const Case& c : {Case{2, 1, "b"}, Case{1, 1, "c"}, Case{0, 0, "b"}}) {
        IgnorePage s("[EXTRAS]\r\nIgnoreList=0\r\n[Ignore]\r\n0=a|c\r\n1=b|c\r\n2=c|c\r\n");
        // The switch off greys the list and the kinds, and keeps the entries.
        EXPECT_FALSE(s.page.ListBox2->isEnabled());
        EXPECT_EQ(ControlColour(s.page.ListBox2), platform::ColorToQColor(platform::clBtnFace));
        EXPECT_FALSE(s.page.KindBoxes[0]->isEnabled());
        s.page.ListBox2->setCurrentRow(c.Delete);
        // The handler is called directly, so the deletion works even while the list is switched
        // off.
        s.page.DeleteClick();
        EXPECT_EQ(s.page.ListBox2->currentRow(), c.Selected) << c.Delete;
        EXPECT_EQ(s.page.ListBox2->currentItem()->text().toStdString(), c.Mask);
        s.page.SaveToProfile(s.Profile);
        EXPECT_EQ(s.Key("EXTRAS", "IgnoreList"), "0");
        // The entries are saved under 0 and 1 without a gap. Deleting row 2 leaves b under 1,
        // while deleting row 0 or 1 moves c there.
        EXPECT_EQ(s.Key("Ignore", "1"), c.Delete == 2 ? "b|c" : "c|c");
    }
}

// ---- highlight filters ------------------------------------------------------------

const std::string kFilters = "[Filters]\r\n0=Old|1|moo|2|#old|1|||255|0|0||0||0\r\n";

// The tests set RunDialog and InputQuery on the page, so no modal window opens.
struct FilterPage : ProfileFolder {
    explicit FilterPage(const std::string& ini) : ProfileFolder(ini), page(nullptr) { page.LoadFromProfile(Profile); }
    TOpFilters page;
};

TEST(FilterPage, ANewFilterWithTheDialogsDefaultsIsStoredDisabledAsDoNothing)
{
    FilterPage s(kFilters);
    s.page.RunDialog = [](TFrmAddFilter& d) {
        d.NameEdit->setText("Mine");
        d.WordsEdit->setText("$me");
        d.OKClick();
        return int(QDialog::Accepted);
    };
    s.page.NewClick();
    ASSERT_EQ(s.page.CheckListBox1->count(), 2);
    EXPECT_EQ(s.page.CheckListBox1->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(s.Profile.Filters().Count(), 1); // the running list is untouched
    s.page.SaveToProfile(s.Profile);
    // One control byte, built from its number because it would not be visible in a literal.
    const std::string italic(1, char(29));
    EXPECT_EQ(s.Key("Filters", "1"), "Mine|0|$me|0||99|" + italic + "|" + italic + "|128|0|0||0||0");
    EXPECT_EQ(s.Key("Filters", "0"), "Old|1|moo|2|#old|1|||255|0|0||0||0");
    // The save is what brings the new filter into the running list, which still had one entry
    // before it.
    EXPECT_EQ(s.Profile.Filters().Count(), 2);
}

TEST(FilterPage, CancelLeavesTheRunningFiltersAndTheFileAsTheyWere)
{
    FilterPage s(kFilters);
    const std::string before = kvtest::ReadBytes(s.ProfileFile());
    // The address is kept to show later that the running list still holds the very same object,
    // not an equal one put in its place.
    const TFilter* running = s.Profile.Filters().GetFilter(0);
    s.page.RunDialog = [](TFrmAddFilter& d) {
        d.WordsEdit->setText("changed");
        d.OKClick();
        return int(QDialog::Accepted);
    };
    s.page.ModifyClick();
    s.page.InputQuery = [](const std::string&, const std::string&, std::string& v) {
        v = "Renamed";
        return true;
    };
    s.page.RenameClick();
    // This is the page's own list, which has the new name at once. The profile's list is a
    // different one and is checked further down.
    EXPECT_EQ(s.page.Filters().GetFilter(0)->Name, "Renamed");
    s.page.DeleteClick();
    // The only filter is gone, so there is none to modify and the description box is empty as
    // well.
    EXPECT_EQ(s.page.CheckListBox1->count(), 0);
    EXPECT_FALSE(s.page.ModifyButton->isEnabled());
    EXPECT_EQ(s.page.ListBox1->count(), 0);
    // The page goes without a save, as the dialog's Cancel makes it.
    ASSERT_EQ(s.Profile.Filters().Count(), 1);
    EXPECT_EQ(s.Profile.Filters().GetFilter(0), running);
    EXPECT_EQ(running->Words, "moo");
    EXPECT_EQ(running->Name, "Old");
    EXPECT_EQ(kvtest::ReadBytes(s.ProfileFile()), before);
}

TEST(FilterPage, TheDialogKeepsMasksOutsideScopesFourAndFiveAndRenameNeedsAName)
{
    FilterPage s(kFilters + "[Extras]\r\nSwearFilter=1\r\nSwearFilterLevel=7\r\n");
    // The stored level 7 still leaves the first radio button ticked, and the save at the end
    // writes 1 in its place.
    EXPECT_TRUE(s.page.RadioButton1->isChecked());
    EXPECT_TRUE(s.page.RadioButton1->isEnabled());
    // The description box shows the markup's text.
    ASSERT_GT(s.page.ListBox1->count(), 0);
    // Line gives the text with its markup, while the item's own text has the tags taken out.
    EXPECT_EQ(s.page.ListBox1->Line(0), "If incoming text contains <c:Highlight><u>moo");
    EXPECT_EQ(s.page.ListBox1->item(0)->text(), "If incoming text contains moo");

    s.page.RunDialog = [](TFrmAddFilter& d) {
        d.show(); // fills from the filter
        EXPECT_TRUE(d.ScopeRadios[2]->isChecked());
        // The filter has the mask "#old" with scope 2. The dialog shows its box empty and
        // disabled, but OK must not wipe the mask: the line saved at the end still has it.
        EXPECT_EQ(d.MatchingEdit->text(), "");
        EXPECT_FALSE(d.MatchingEdit->isEnabled());
        EXPECT_TRUE(d.ActionRadios[1]->isChecked());
        EXPECT_TRUE(d.ColorBox->isEnabled());
        EXPECT_FALSE(d.PrefixEdit->isEnabled());
        d.OKClick();
        d.hide();
        return int(QDialog::Accepted);
    };
    s.page.ModifyClick();
    s.page.InputQuery = [](const std::string& title, const std::string& prompt, std::string& v) {
        EXPECT_EQ(title + "/" + prompt + "/" + v, "Enter New Filter Name/Filters/Old");
        // OK with an empty name is refused, and the saved line still begins with "Old".
        v = "";
        return true;
    };
    s.page.RenameClick();
    s.page.CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
    s.page.SaveToProfile(s.Profile);
    // Only the second field differs from kFilters: unticking the row turned its 1 into 0.
    EXPECT_EQ(s.Key("Filters", "0"), "Old|0|moo|2|#old|1|||255|0|0||0||0");
    EXPECT_EQ(s.Key("Extras", "SwearFilterLevel"), "1");
    EXPECT_FALSE(s.Profile.Filters().GetFilter(0)->Enabled);
}

// ---- nick-list colour rules ---------------------------------------------------------

TEST(NickRules, DescriptionsNameTheColourTheMaskTheBoxesAndTheModes)
{
    struct Case {
        const char* Rule;
        const char* Description;
    };
    // The fields of a rule are colour, mask, oper, away, ignore, modes and the stop flag. The
    // colour is a decimal number: 255 is red, and 1193046 is hexadecimal 123456, which has no name
    // and is shown as a number.
    for (const Case& c : {
             // Without a mask the rule reads "Any Nick". The space after the name or the bracket
             // stays even when no modes follow.
             Case{"-1,,0,0,0,,0", "Any Nick "},
             Case{"255,,1,1,0,,0", "<c:Red>Any Nick (oper, away) "},
             Case{"8421504,*!*@*.example,0,0,1,@+,0", "<c:Gray>*!*@*.example (ignore) [@+]"},
             Case{"1193046,bob,0,1,0,,0", "<c:$00123456>bob (away) "},
         })
        EXPECT_EQ(DescribeNickRule(c.Rule), c.Description) << c.Rule;
}

TEST(NickRules, AMemberMatchesWhenEveryConditionOfTheRuleHolds)
{
    // The three flags stand in the order of the rule's fields: oper, away, ignored. The last
    // member has both the first and the third, so the oper rule and the ignore rule each match it.
    TNickRuleMember op{"op!u@h.example", false, false, false, "@"};
    TNickRuleMember away{"idle!u@h.example", false, true, false, ""};
    TNickRuleMember oper{"boss!u@net.example", true, false, true, "+"};
    struct Case {
        const char* Rule;
        // What the rule is expected to give for each of the three members above.
        bool Op, Away, Oper;
    };
    for (const Case& c : {
             // A 0 or an empty field sets no condition, so this rule matches everyone. In the
             // modes, one of the listed signs is enough: "@%" matches a member who has only "@". A
             // mask without wildcards, such as "boss", matches the nick alone.
             Case{"-1,,0,0,0,,0", true, true, true},
             Case{"255,,0,1,0,,0", false, true, false},
             Case{"255,,1,0,0,,0", false, false, true},
             Case{"255,,0,0,1,,0", false, false, true},
             Case{"255,,0,0,0,@%,0", true, false, false},
             Case{"255,*!*@h.example,0,0,0,,0", true, true, false},
             Case{"255,boss,0,0,0,+,0", false, false, true},
         }) {
        const TNickRule rule = TNickRule::Parse(c.Rule);
        // A parsed rule gives back exactly the text it came from, so loading and saving does not
        // alter it.
        EXPECT_EQ(rule.Text(), c.Rule);
        EXPECT_EQ(NickRuleMatches(rule, op), c.Op) << c.Rule;
        EXPECT_EQ(NickRuleMatches(rule, away), c.Away) << c.Rule;
        EXPECT_EQ(NickRuleMatches(rule, oper), c.Oper) << c.Rule;
    }
}

struct NicklistPage : ProfileFolder {
    explicit NicklistPage(const std::string& ini) : ProfileFolder(ini), page(nullptr) { page.LoadFromProfile(Profile); }
    // Gives the texts of the page's rules in list order, as edited so far and whether saved or
    // not.
    std::vector<std::string> Rules() const
    {
        std::vector<std::string> rules;
        for (const TNLFilter& f : page.Rules())
            rules.push_back(f.Rule);
        return rules;
    }
    TOpNicklist page;
};

TEST(NicklistPage, TheDialogBuildsTheRuleFromTickedBoxesOnly)
{
    // The mask has a "=" in it, which shows that the file's line is split at the first one only.
    NicklistPage s("[NLFilters]\r\n0=255,a=b,0,1,0,@,1\r\n");
    ASSERT_EQ(s.Rules(), std::vector<std::string>{"255,a=b,0,1,0,@,1"});
    s.page.ListBox1->setCurrentRow(0);
    s.page.RunDialog = [](TFrmNicklistFilter& d) {
        EXPECT_EQ(d.ColorBox->SelectedColor(), platform::clRed);
        EXPECT_TRUE(d.MaskCheck->isChecked());
        EXPECT_EQ(d.MaskEdit->text(), "a=b");
        EXPECT_TRUE(d.AwayCheck->isChecked());
        EXPECT_TRUE(d.ModeCheck->isChecked());
        // Unticking disables the edit box, and the rule is then built without a mask whatever text
        // the box held.
        d.MaskCheck->setChecked(false);
        EXPECT_FALSE(d.MaskEdit->isEnabled());
        return int(QDialog::Accepted);
    };
    s.page.EditClick();
    // The mask is dropped, the hidden stop box kept.
    EXPECT_EQ(s.Rules(), std::vector<std::string>{"255,,0,1,0,@,1"});
    EXPECT_EQ(s.page.ListBox1->Line(0), "<c:Red>Any Nick (away) [@]");

    s.page.RunDialog = [](TFrmNicklistFilter& d) {
        // A new rule opens with no colour chosen, which is written as -1.
        EXPECT_EQ(d.ColorBox->SelectedColor(), ColorBoxNone);
        d.OperCheck->setChecked(true);
        // The box beside this field is not ticked, so the text must not reach the rule.
        d.MaskEdit->setText("not taken");
        return int(QDialog::Accepted);
    };
    s.page.AddClick();
    EXPECT_EQ(s.Rules(), (std::vector<std::string>{"255,,0,1,0,@,1", "-1,,1,0,0,,0"}));
}

TEST(NicklistPage, MovesDeletesClearsAndSavesInListOrder)
{
    NicklistPage s("[ExNickList]\r\nUseExtNicklist=0\r\n[NLFilters]\r\n0=1,a,0,0,0,,0\r\n1=2,b,0,0,0,,0\r\n"
                   "2=3,c,0,0,0,,0\r\n");
    // With the extended list switched off, the settings that belong to it are disabled. Ticking
    // CheckBox2 further down turns them on.
    EXPECT_FALSE(s.page.CheckBox3->isEnabled());
    EXPECT_FALSE(s.page.SpinEdit1->isEnabled());
    EXPECT_FALSE(s.page.EditButton->isEnabled());
    s.page.ListBox1->setCurrentRow(2);
    s.page.MoveClick(1); // the last one down: nothing
    // Moves rule 3 above rule 2, and the selection goes with it from row 2 to row 1.
    s.page.MoveClick(-1);
    EXPECT_EQ(s.page.ListBox1->currentRow(), 1);
    s.page.ListBox1->setCurrentRow(0);
    s.page.MoveClick(-1); // the first one up: nothing
    EXPECT_EQ(s.Rules(), (std::vector<std::string>{"1,a,0,0,0,,0", "3,c,0,0,0,,0", "2,b,0,0,0,,0"}));
    s.page.ListBox1->setCurrentRow(2);
    s.page.DeleteClick();
    // The deleted row was the last one, so the row before it is selected.
    EXPECT_EQ(s.page.ListBox1->currentRow(), 1);
    s.page.CheckBox2->setChecked(true);
    EXPECT_TRUE(s.page.SpinEdit1->isEnabled());
    s.page.SaveToProfile(s.Profile);
    EXPECT_EQ(s.Key("NLFilters", "0"), "1,a,0,0,0,,0");
    EXPECT_EQ(s.Key("NLFilters", "1"), "3,c,0,0,0,,0");
    // The file had a key 2 before. The save has to remove it, or the deleted rule would come back
    // at the next load.
    EXPECT_EQ(s.Key("NLFilters", "2"), "<none>");
    EXPECT_EQ(s.Key("ExNickList", "UseExtNicklist"), "1");
    EXPECT_EQ(s.Profile.NickListFilters().Count(), 2);

    s.page.ClearClick();
    EXPECT_FALSE(s.page.DeleteButton->isEnabled());
    s.page.SaveToProfile(s.Profile);
    // Saving an empty list takes the rules out but leaves the section's heading in the file.
    EXPECT_NE(kvtest::ReadBytes(s.ProfileFile()).find("[NLFilters]"), std::string::npos);
    EXPECT_EQ(s.Profile.NickListFilters().Count(), 0);
}

// ---- markup and pictures ----------------------------------------------------------------

TEST(MarkupListBox, ColoursAndUnderlinesTheRunsOfALine)
{
    using R = TMarkupRun;
    // A run is its text, its colour and whether it is underlined, with -1 while no colour has been
    // set. A tag holds from where it stands until another one changes it.
    EXPECT_EQ(ParseMarkup("If incoming text contains <c:Highlight><u>moo"),
              (std::vector<R>{{"If incoming text contains ", -1, false}, {"moo", platform::clHighlight, true}}));
    // The closing tag ends the underline only. The colour goes on until the next colour tag, so
    // the last run has the window text colour and not -1.
    EXPECT_EQ(ParseMarkup("and flash <c:Highlight><u>hi</u><c:WindowText> in the statusbar"),
              (std::vector<R>{{"and flash ", -1, false},
                              {"hi", platform::clHighlight, true},
                              {" in the statusbar", platform::clWindowText, false}}));
    // A tag that is not known and a single "<" stay in the text as they are. No empty run is made
    // for the start of the line before the first tag.
    EXPECT_EQ(ParseMarkup("<c:$00123456>bob <x> a<b"),
              (std::vector<R>{{"bob <x> a<b", TColor(0x123456), false}}));
    EXPECT_EQ(MarkupPlainText("<c:Red>Any Nick (away) [@]"), "Any Nick (away) [@]");
}

TEST(ListPages, PicturesOfThePagesAndEditors)
{
    ServerPage servers;
    // Selects a server so that the picture shows the fields filled and the buttons enabled.
    servers.Select(1);
    Picture(servers.page, "list-page-servers");
    IgnorePage ignores("[EXTRAS]\r\nIgnoreList=1\r\n[Ignore]\r\n0=*!*@spam.example|pn\r\n1=troll!*@*|\r\n");
    Picture(ignores.page, "list-page-ignore");
    FilterPage filters(
        "[Filters]\r\n0=Mentions|1|$me|0||3|[|]|255|1|0||1|Someone said your nick|1\r\n1=Quiet|0|join|2||0|||0|0|0||0||0\r\n");
    Picture(filters.page, "list-page-filters");
    NicklistPage nicks("[NLFilters]\r\n0=255,,1,0,0,,0\r\n1=8421504,,0,1,0,,0\r\n2=-1,*!*@*.example,0,0,1,@+,0\r\n");
    Picture(nicks.page, "list-page-nicklist");

    TFrmServerEdit server;
    server.setWindowTitle("Edit Server");
    server.Edit3->setText("EFnet: Random");
    server.Edit1->setText("irc.efnet.example");
    server.Edit2->setText("6667,7000");
    Picture(server, "list-editor-server");
    TFrmNetworkEdit network;
    network.Edit1->setText("Efnet");
    Picture(network, "list-editor-network");
    TFrmAddFilter filter;
    // The dialog is given a pointer to the page's own filter, so the page has to outlive it. It is
    // set before Picture shows the dialog, because the fields are filled on showing.
    filter.Filter = filters.page.Filters().GetFilter(0);
    Picture(filter, "list-editor-filter");
    TFrmNicklistFilter nick;
    // The rule is loaded before the picture is taken, so the boxes show its colour, mask, away
    // flag and mode.
    nick.SetRule("255,*!*@*.example,0,1,0,@,0");
    Picture(nick, "list-editor-nicklist");
}

TEST(ListPages, OpenInTheDialogAtItsSizeAndSaveIntoAnEmptyProfile)
{
    QTemporaryDir dir;
    // The two folders and the current profile are shared by the whole test program, so they are
    // kept here and put back at the end.
    const std::vector<std::string> saved = {BaseFolder, ProfilesFolder};
    const std::shared_ptr<TUserProfile> current = SharedCurrentProfile(); // OK makes the dialog's current
    // Ends in a slash because file names are simply appended to these folders.
    BaseFolder = dir.path().toStdString() + "/";
    ProfilesFolder = BaseFolder + "Profiles/";
    QDir().mkpath(QString::fromStdString(ProfilesFolder));
    RegisterProfileDefaultProviders();
    {
        // Lives in an inner block, so the dialog is gone before the shared folders and the profile
        // are put back.
        TFrmOptionsHolder dialog;
        dialog.show();
        QApplication::processEvents();
        // The list rows of the four pages; the casts further down check that each one opens the
        // page meant.
        for (int row : {2, 9, 14, 18}) {
            dialog.ListBox1->setCurrentRow(row);
            // The frame is dereferenced below, so a missing one ends the test here.
            ASSERT_NE(dialog.Frame(row), nullptr) << row;
            QApplication::processEvents();
            EXPECT_TRUE(dialog.grab().save(
                QString::fromStdString(std::string(KV_BUILD_DIR) + "/options-dialog-" + std::to_string(row) + ".png")));
            // A page that needs more height than the holder has would be cut off in the dialog.
            EXPECT_LE(dialog.Frame(row)->minimumSizeHint().height(), dialog.FrameHolder->height()) << row;
        }
        EXPECT_NE(qobject_cast<TOpServer*>(dialog.Frame(2)), nullptr);
        EXPECT_NE(qobject_cast<TOpIgnore*>(dialog.Frame(9)), nullptr);
        EXPECT_NE(qobject_cast<TOpNicklist*>(dialog.Frame(14)), nullptr);
        EXPECT_NE(qobject_cast<TOpFilters*>(dialog.Frame(18)), nullptr);
        dialog.OkClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        rtl::TIniFile ini(ProfilesFolder + "Default.dat");
        // The profile started without a file, so the values read here are defaults that passed
        // through the pages and were written out by OK.
        EXPECT_EQ(ini.ReadString("IRC", "port", ""), "6667");
        EXPECT_EQ(ini.ReadString("ExNickList", "Count", ""), "150");
        EXPECT_EQ(ini.ReadString("EXTRAS", "SwearFilterLevel", ""), "1");
    }
    SetCurrentProfile(current);
    BaseFolder = saved[0];
    ProfilesFolder = saved[1];
}

} // namespace
