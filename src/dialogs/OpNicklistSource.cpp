/*
 * Edits the nick-list options and an ordered list of colour rules. The rules live in rules_, and
 * ListBox1 shows a description of each in the same order, so a row number is also an index into
 * rules_. Every change to the rules goes to rules_ first and then through Refill, which rebuilds
 * the rows. Saving writes the rules to the profile's ini file, has the profile reload its filters
 * and then recolours the open channel windows that use it.
 */
#include "dialogs/OpNicklistSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "core/NickRules.h"
#include "core/ServerList.h"
#include "core/userprofile.h"
#include "dialogs/FrmNicklistFilterSource.h"
#include "dialogs/MarkupListBox.h"
#include "platform/Colors.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "ui/IRCWindows.h"

namespace {


// Every channel window of a session on Profile takes the rules again.
void RecolourChannels(const TUserProfile& Profile)
{
    // Without a server list there are no windows to recolour.
    if (!AllServers)
        return;
    for (int i = 0; i < AllServers->Count(); ++i) {
        TServer* s = AllServers->GetServer(i);
        // Profiles are compared by address, so the sessions must share this very object, not
        // merely an equal one.
        if (!s || s->GetProfile() != &Profile || !s->Channels)
            continue;
        for (int c = 0; c < s->Channels->Count(); ++c)
            if (TChannel* channel = s->Channels->Items(c))
                RecolourNickList(channel->Window);
    }
}

} // namespace

TOpNicklist::TOpNicklist(QWidget* Owner) : TOptGeneral(Owner)
{
    // The default runs the dialog's own modal loop. A replacement must return QDialog::Accepted
    // for the rule to be taken.
    RunDialog = [](TFrmNicklistFilter& Dialog) { return Dialog.exec(); };
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* options = Group("Nicklist Options", g);
    CheckBox1 = Check(options, "CheckBox1", "&Colour Nicknames in Messages");
    CheckBox2 = Check(options, "CheckBox2", "Perform /who when you Join a Channel *");
    CheckBox3 = Check(options, "CheckBox3", "Only if channel has ");
    SpinEdit1 = new TBoundedSpinEdit(options, "SpinEdit1", 20, 900);
    Label1 = Label(options, "users or less", SpinEdit1);
    Label2 = Label(options, "* This is not recommended for slow connections.");
    g->addWidget(CheckBox1, 0, 0, 1, 4);
    g->addWidget(CheckBox2, 1, 0, 1, 4);
    g->addWidget(CheckBox3, 2, 0);
    g->addWidget(SpinEdit1, 2, 1);
    g->addWidget(Label1, 2, 2);
    g->setColumnStretch(3, 1);
    g->addWidget(Label2, 3, 0, 1, 4);
    root->addWidget(options);

    // Group points g at the new group's grid, so from here on g no longer means the options grid.
    QGroupBox* colours = Group("Nicklist Colours", g);
    ListBox1 = new TMarkupListBox(colours, "ListBox1");
    AddButton = Button(colours, "Button1", "&Add");
    EditButton = Button(colours, "Button2", "&Edit");
    DeleteButton = Button(colours, "Button3", "&Delete");
    UpButton = Button(colours, "Button4", "Move &Up");
    DownButton = Button(colours, "Button5", "Move Do&wn");
    ClearButton = Button(colours, "Button6", "&Clear List");
    g->addWidget(ListBox1, 0, 0, 7, 1);
    int row = 0;
    for (QPushButton* b : {AddButton, EditButton, DeleteButton, UpButton, DownButton, ClearButton})
        g->addWidget(b, row++, 1);
    g->setRowStretch(6, 1);
    g->setColumnStretch(0, 1);
    root->addWidget(colours, 1);

    // The toggled signal also follows setChecked, unlike clicked, so the greying keeps up with
    // changes made by code.
    for (QCheckBox* box : {CheckBox2, CheckBox3})
        connect(box, &QCheckBox::toggled, this, [this] { EnablingRule(); });
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { SelectionRule(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { EditClick(); });
    connect(AddButton, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(EditButton, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(UpButton, &QPushButton::clicked, this, [this] { MoveClick(-1); });
    connect(DownButton, &QPushButton::clicked, this, [this] { MoveClick(1); });
    connect(ClearButton, &QPushButton::clicked, this, [this] { ClearClick(); });
    SelectionRule();
}

void TOpNicklist::EnablingRule()
{
    // The controls form a chain: CheckBox2 frees CheckBox3, and both must be ticked to free the
    // count. With CheckBox2 off, a ticked CheckBox3 keeps its mark but the count is greyed.
    const bool who = CheckBox2->isChecked();
    CheckBox3->setEnabled(who);
    Label2->setEnabled(who);
    const bool count = who && CheckBox3->isChecked();
    SetControlEnabled(SpinEdit1, count);
    Label1->setEnabled(count);
}

void TOpNicklist::SelectionRule()
{
    const bool selected = ListBox1->currentRow() >= 0 && ListBox1->count() > 0;
    // Up and Down stay enabled on the first and last rows too; MoveClick ignores a step past
    // either end.
    for (QPushButton* b : {EditButton, DeleteButton, UpButton, DownButton})
        b->setEnabled(selected);
}

void TOpNicklist::Refill(int Select)
{
    // Clearing also loses the current row, so callers work out Select beforehand. A Select outside
    // the list, such as -1, leaves no row current.
    ListBox1->clear();
    for (const TNLFilter& f : rules_)
        ListBox1->AddLine(DescribeNickRule(f.Rule));
    if (Select >= 0 && Select < ListBox1->count())
        ListBox1->setCurrentRow(Select);
    // Called even when no row was picked, so the buttons are greyed for an empty or unselected
    // list.
    SelectionRule();
}

void TOpNicklist::AddClick()
{
    TFrmNicklistFilter dialog(this);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    rules_.push_back({dialog.Rule()});
    // The new rule goes to the end, and the row that was current stays so. The argument is read
    // before Refill clears the list.
    Refill(ListBox1->currentRow());
}

void TOpNicklist::EditClick()
{
    const int row = ListBox1->currentRow();
    if (row < 0 || row >= int(rules_.size()))
        return;
    TFrmNicklistFilter dialog(this);
    // The dialog starts from the rule's text and rules_ is written only on acceptance, so
    // cancelling leaves the rule as it was.
    dialog.SetRule(rules_[size_t(row)].Rule);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    rules_[size_t(row)].Rule = dialog.Rule();
    Refill(row);
}

void TOpNicklist::DeleteClick()
{
    const int row = ListBox1->currentRow();
    if (row < 0 || row >= int(rules_.size()))
        return;
    rules_.erase(rules_.begin() + row);
    // Keeps the place or falls back to the new last row: deleting row 2 of three selects min(2, 1)
    // = 1, and deleting the only rule gives min(0, -1) = -1, no row. The cast to int comes before
    // the subtraction, as an unsigned 0 - 1 would wrap round.
    Refill(std::min(row, int(rules_.size()) - 1));
}

void TOpNicklist::MoveClick(int Step)
{
    const int row = ListBox1->currentRow();
    const int to = row + Step;
    // Stepping up from row 0 gives -1 and stepping down from the last row gives the size; both end
    // here with nothing moved.
    if (row < 0 || row >= int(rules_.size()) || to < 0 || to >= int(rules_.size()))
        return;
    std::swap(rules_[size_t(row)], rules_[size_t(to)]);
    // The selection follows the moved rule, so repeated clicks carry the same rule further.
    Refill(to);
}

void TOpNicklist::ClearClick()
{
    rules_.clear();
    Refill(-1);
}

void TOpNicklist::LoadFromProfile(TUserProfile& Profile)
{
    // The list takes the profile's nick-list background, so the rules are seen on the colour set
    // there, or on the window colour if none is stored.
    QPalette p = ListBox1->palette();
    p.setColor(QPalette::Base,
               platform::ColorToQColor(Profile.ReadInteger("ColorSet", "Nicklist", platform::clWindow)));
    ListBox1->setPalette(p);
    rules_.clear();
    if (rtl::TIniFile* ini = Profile.Ini()) {
        rtl::TStringList lines;
        ini->ReadSectionValues("NLFilters", lines);
        for (int i = 0; i < lines.Count(); ++i) {
            const std::string line = lines[i];
            // The key is dropped and the text after the first '=' is the rule, so a rule may
            // itself hold that sign: "0=a=b" gives "a=b". A line without '=' becomes an empty
            // rule.
            const size_t eq = line.find('=');
            rules_.push_back({eq == std::string::npos ? std::string() : line.substr(eq + 1)});
        }
    }
    Refill(-1);
    CheckBox1->setChecked(Profile.ReadKey(kNickListUseColourM));
    CheckBox2->setChecked(Profile.ReadKey(kNickListUseExtNicklist));
    CheckBox3->setChecked(Profile.ReadKey(kNickListUseCount));
    SpinEdit1->SetStoredValue(Profile.ReadKey(kNickListCount));
    // Setting a box to the state it already has emits no toggled signal, so the rule is applied
    // once more by hand.
    EnablingRule();
}

void TOpNicklist::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kNickListUseColourM, CheckBox1->isChecked());
    Profile.WriteKey(kNickListUseExtNicklist, CheckBox2->isChecked());
    Profile.WriteKey(kNickListUseCount, CheckBox3->isChecked());
    Profile.WriteKey(kNickListCount, SpinEdit1->value());
    if (rtl::TIniFile* ini = Profile.Ini()) {
        rtl::TIniBatch batch(*ini);
        // The old section goes first, or a shorter list would leave stale keys: going from five
        // rules to three would keep keys 3 and 4. Each rule's key is its position, counted from 0.
        ini->EraseSection("NLFilters");
        ini->CreateSection("NLFilters");
        for (size_t i = 0; i < rules_.size(); ++i)
            ini->WriteString("NLFilters", rtl::IntToStr(int64_t(i)), rules_[i].Rule);
    }
    // The order matters: the filters are read again once the section is written, and the windows
    // are recoloured after that. The batch has gone out of scope by then.
    Profile.LoadNickListFilters();
    RecolourChannels(Profile);
}
