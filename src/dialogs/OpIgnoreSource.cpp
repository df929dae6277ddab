/*
 * Edits an ignore list through a working copy. Loading copies the profile's entries into entries_
 * and adds one list row for each, so row i of ListBox2 stands for entries_[i], and the click
 * handlers change both sides together. Selecting a row ticks the kind boxes from its entry, and
 * clicking a box writes back into that entry. The profile's own list stays untouched until saving
 * clears it and refills it from the copy.
 */
#include "dialogs/OpIgnoreSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/userprofile.h"
#include "platform/Colors.h"
#include "rtl/Text.h"

namespace {

// The kind boxes' captions, by kind.
constexpr const char* KindCaptions[IgnoreKindCount] = {
    "&Channel", "&Private", "&Notices", "C&TCP", "&Invites", "Cont&rol Codes",
    "E&xclude Hostmask", "&DCC Chat", "DCC &Files", "&Actions", "Pa&ge Requests"};

} // namespace

TOpIgnore::TOpIgnore(QWidget* Owner) : TOptGeneral(Owner), InputQuery(DesktopInputQuery(this))
{
    // The signals are connected after the widgets exist, and the closing SelectionChanged call
    // greys what needs a selected row, as the list starts empty.
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* users = Group("Ignored Users", g);
    CheckBox21 = Check(users, "CheckBox21", "&Enable Ignore List");
    ListBox2 = new QListWidget(users);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox2->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox2->setMinimumWidth(233);
    AddButton = Button(users, "Button1", "&Add");
    EditButton = Button(users, "Button2", "&Edit");
    DeleteButton = Button(users, "Button3", "&Delete");
    g->addWidget(CheckBox21, 0, 0, 1, 2);
    g->addWidget(ListBox2, 1, 0, 4, 1);
    g->addWidget(AddButton, 1, 1);
    g->addWidget(EditButton, 2, 1);
    g->addWidget(DeleteButton, 3, 1);
    g->setRowStretch(4, 1);
    root->addWidget(users, 1);

    QGridLayout* k = nullptr;
    KindsGroup = Group("Ignore These Messages", k);
    // Boxes fill the grid downwards, six to a column: kind 7 (DCC Chat) lands in row 7 % 6 = 1,
    // column 7 / 6 = 1.
    for (int kind = 0; kind < IgnoreKindCount; ++kind) {
        const std::string name = "CheckBox" + std::to_string(kind + 1);
        KindBoxes[size_t(kind)] = Check(KindsGroup, name.c_str(), KindCaptions[kind]);
        KindBoxes[size_t(kind)]->setEnabled(false);
        k->addWidget(KindBoxes[size_t(kind)], kind % 6, kind / 6);
        // The clicked signal comes from the user and not from setChecked, so showing another entry
        // does not write into it.
        connect(KindBoxes[size_t(kind)], &QCheckBox::clicked, this,
                [this, kind](bool checked) { KindClicked(kind, checked); });
    }
    root->addWidget(KindsGroup);
    EnablingRule();

    connect(CheckBox21, &QCheckBox::clicked, this, [this] { EnablingRule(); });
    connect(ListBox2, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { EditClick(); });
    connect(AddButton, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(EditButton, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteClick(); });
    SelectionChanged();
}

void TOpIgnore::EnablingRule()
{
    // The base colour is set for all three palette groups, because a disabled list paints from its
    // Disabled group and would otherwise keep the old background.
    const bool on = CheckBox21->isChecked();
    ListBox2->setEnabled(on);
    QPalette p = ListBox2->palette();
    const QColor colour = platform::ColorToQColor(on ? platform::clWindow : platform::clBtnFace);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, colour);
    ListBox2->setPalette(p);
    // Qt keeps the current row and the selection apart, so a row may be current with nothing
    // selected; both are asked for.
    const bool kinds = on && ListBox2->currentRow() >= 0 && !ListBox2->selectedItems().isEmpty();
    for (QCheckBox* box : KindBoxes)
        box->setEnabled(kinds);
}

void TOpIgnore::SelectionChanged()
{
    // Row is -1 when nothing is selected; the row >= 0 test must come first below, as it keeps
    // entries_ from being indexed with -1.
    const int row = ListBox2->selectedItems().isEmpty() ? -1 : ListBox2->currentRow();
    filling_ = true;
    for (int kind = 0; kind < IgnoreKindCount; ++kind) {
        QCheckBox* box = KindBoxes[size_t(kind)];
        box->setChecked(row >= 0 && HasIgnoreKind(entries_[size_t(row)].Kinds, TIgnoreKind(kind)));
        box->setEnabled(row >= 0 && CheckBox21->isChecked());
    }
    // While filling_ is set KindClicked returns at once, so the ticks being shown are not taken as
    // edits.
    filling_ = false;
    EditButton->setEnabled(row >= 0);
    DeleteButton->setEnabled(row >= 0);
    KindsGroup->setEnabled(row >= 0);
}

void TOpIgnore::KindClicked(int Kind, bool Checked)
{
    const int row = ListBox2->selectedItems().isEmpty() ? -1 : ListBox2->currentRow();
    if (filling_ || row < 0)
        return;
    // A reference into entries_, so the change reaches the copy directly; only the clicked kind's
    // bit is set or cleared and the others stay.
    TIgnoreKinds& kinds = entries_[size_t(row)].Kinds;
    if (Checked)
        kinds |= IgnoreKindBit(TIgnoreKind(Kind));
    else
        kinds &= ~IgnoreKindBit(TIgnoreKind(Kind));
}

void TOpIgnore::AddClick()
{
    std::string mask;
    if (!InputQuery("New Ignore", "Enter new ignore hostmask", mask) || mask.empty())
        return;
    // The entry must be stored before its row becomes current: setCurrentRow selects the row, and
    // SelectionChanged then reads entries_ at that index. A new entry starts with no kinds ticked.
    entries_.push_back({mask, 0});
    ListBox2->addItem(rtl::ToQString(mask));
    ListBox2->setCurrentRow(ListBox2->count() - 1);
}

void TOpIgnore::EditClick()
{
    const int row = ListBox2->selectedItems().isEmpty() ? -1 : ListBox2->currentRow();
    if (row < 0)
        return;
    // The question starts from a copy of the mask, so cancelling changes nothing. On acceptance
    // the mask alone is replaced and the entry keeps its kinds.
    std::string mask = entries_[size_t(row)].Mask;
    // An empty mask is refused as Add refuses it: the entry keeps its mask.
    if (!InputQuery("Edit Ignore", "", mask) || mask.empty())
        return;
    entries_[size_t(row)].Mask = mask;
    ListBox2->item(row)->setText(rtl::ToQString(mask));
}

void TOpIgnore::DeleteClick()
{
    const int row = ListBox2->selectedItems().isEmpty() ? -1 : ListBox2->currentRow();
    if (row < 0)
        return;
    entries_.erase(entries_.begin() + row);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ListBox2->takeItem(row);
    // Selects the row that moved up, or the new last one: deleting row 2 of three gives min(2, 1)
    // = 1.
    if (ListBox2->count() > 0)
        ListBox2->setCurrentRow(std::min(row, ListBox2->count() - 1));
    else
        ListBox2->clearSelection();
    // If the same row number stays current no new selection need be reported, so the boxes are
    // refreshed by hand.
    SelectionChanged();
}

void TOpIgnore::LoadFromProfile(TUserProfile& Profile)
{
    ListBox2->clear();
    entries_.clear();
    CheckBox21->setChecked(Profile.IgnoreListEnabled());
    const TIgnoreList& list = Profile.Ignores();
    for (int i = 0; i < list.Count(); ++i) {
        const TIgnore* entry = list.GetIgnore(i);
        entries_.push_back({entry->Mask, entry->Kinds});
        ListBox2->addItem(rtl::ToQString(entry->Mask));
    }
    // Called directly because setChecked does not emit the clicked signal this rule is connected
    // to.
    EnablingRule();
    if (ListBox2->count() > 0)
        ListBox2->setCurrentRow(0);
    SelectionChanged();
}

void TOpIgnore::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kIgnoreListEnabled, CheckBox21->isChecked());
    TIgnoreList& list = Profile.Ignores();
    // The profile's list is emptied first, so deleted entries vanish and kept ones are not added
    // twice. Each entry's kind bits are turned into letters for AddIgnore, and the file is written
    // once at the end.
    list.Clear();
    for (const TEntry& entry : entries_)
        list.AddIgnore(entry.Mask, IgnoreLettersFromKinds(entry.Kinds));
    list.SaveToFile();
}
