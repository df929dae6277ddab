/*
 * Edits a private copy of the profile's filters and writes it back on saving. Row i of
 * CheckListBox1 stands for filter i of filters_, and each button handler ends by refilling the
 * rows from that list. Ticks live in the rows until FillFilterList or SaveToProfile copies them
 * into the filters, so rows and filters must still correspond at that moment. LoadFromProfile has
 * to come first, because it remembers the profile that SaveToProfile writes to.
 */
#include "dialogs/OpFiltersSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/Filters.h"
#include "core/userprofile.h"
#include "dialogs/FrmAddFilterSource.h"
#include "dialogs/MarkupListBox.h"
#include "rtl/Text.h"

namespace {

// Copies field by field, on loading and on saving alike. A field added to TFilter must be added
// here too, or its value is lost on the way through the page.
void CopyFilter(const TFilter& From, TFilter& To)
{
    To.Name = From.Name;
    To.Enabled = From.Enabled;
    To.Words = From.Words;
    To.Scope = From.Scope;
    To.WindowMasks = From.WindowMasks;
    To.Action = From.Action;
    To.Prefix = From.Prefix;
    To.Suffix = From.Suffix;
    To.Colour = From.Colour;
    To.PlaySound = From.PlaySound;
    To.SoundKind = From.SoundKind;
    To.SoundFile = From.SoundFile;
    To.Flash = From.Flash;
    To.FlashText = From.FlashText;
    To.StopProcessing = From.StopProcessing;
}

// To := copies of From's filters (its file and skipped values stay).
void CopyFilters(const TFilterList& From, TFilterList& To)
{
    // To is emptied before From is read, so the two must be different lists.
    To.Clear();
    // The filter joins To through its constructor; no separate call adds it.
    for (int i = 0; i < From.Count(); ++i)
        CopyFilter(*From.GetFilter(i), *new TFilter(&To));
}

} // namespace

TOpFilters::TOpFilters(QWidget* Owner)
    : TOptGeneral(Owner), InputQuery(DesktopInputQuery(this)), filters_(std::make_unique<TFilterList>())
{
    RunDialog = [](TFrmAddFilter& Dialog) { return Dialog.exec(); };
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* filters = Group("Filters", g);
    CheckListBox1 = new QListWidget(filters);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    ListBox1 = new TMarkupListBox(filters, "ListBox1");
    ListBox1->FocusTarget = CheckListBox1;
    ListBox1->setSelectionMode(QAbstractItemView::NoSelection);
    NewButton = Button(filters, "Button1", "&New...");
    ModifyButton = Button(filters, "Button2", "&Modify...");
    RenameButton = Button(filters, "Button3", "&Rename...");
    DeleteButton = Button(filters, "Button4", "&Delete");
    g->addWidget(CheckListBox1, 0, 0, 5, 1);
    int row = 0;
    for (QPushButton* b : {NewButton, ModifyButton, RenameButton, DeleteButton})
        g->addWidget(b, row++, 1);
    // Row 4 has no button and takes the spare height, which keeps the four buttons at the top
    // beside the list.
    g->setRowStretch(4, 1);
    g->setColumnStretch(0, 1);
    g->addWidget(ListBox1, 5, 0, 1, 2);
    root->addWidget(filters, 1);

    QGroupBox* swear = Group("Bad Language", g);
    CheckBox1 = Check(swear, "CheckBox1", "Strip Bad &Language");
    RadioButton1 = Radio(swear, "RadioButton1", "&Worst Words Only");
    RadioButton2 = Radio(swear, "RadioButton2", "Most &Bad Words");
    RadioButton3 = Radio(swear, "RadioButton3", "All &Offensive Content");
    OneOf({RadioButton1, RadioButton2, RadioButton3});
    g->addWidget(CheckBox1, 0, 0, 1, 3);
    g->addWidget(RadioButton1, 1, 0);
    g->addWidget(RadioButton2, 1, 1);
    g->addWidget(RadioButton3, 1, 2);
    root->addWidget(swear);

    connect(CheckListBox1, &QListWidget::currentRowChanged, this, [this] { SelectionStep(); });
    connect(NewButton, &QPushButton::clicked, this, [this] { NewClick(); });
    connect(ModifyButton, &QPushButton::clicked, this, [this] { ModifyClick(); });
    connect(RenameButton, &QPushButton::clicked, this, [this] { RenameClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { LevelRule(); });
    // No signal has fired yet, so both rules are run once by hand to set the first enabled states.
    SelectionStep();
    LevelRule();
}

TOpFilters::~TOpFilters() = default;

// Gives -1 for no selection and also for a row without a filter, which can occur while the two
// lists are being changed. With 2 filters, row 2 gives -1.
int TOpFilters::Selected() const
{
    const int row = CheckListBox1->currentRow();
    return row >= 0 && row < filters_->Count() ? row : -1;
}

void TOpFilters::SelectionStep()
{
    const int row = Selected();
    for (QPushButton* b : {ModifyButton, RenameButton, DeleteButton})
        b->setEnabled(row >= 0);
    ListBox1->clear();
    if (row < 0)
        return;
    std::string text;
    filters_->GetFilter(row)->GetDescription(text);
    ListBox1->SetLines(text);
}

// The bounds on both counts matter after an addition: with 3 rows and 4 filters, three ticks are
// taken over and the fourth filter keeps its own Enabled.
void TOpFilters::FillFilterList()
{
    // Ticks made since the last fill stay with their filters.
    for (int i = 0; i < CheckListBox1->count() && i < filters_->Count(); ++i)
        filters_->GetFilter(i)->Enabled = CheckListBox1->item(i)->checkState() == Qt::Checked;
    CheckListBox1->clear();
    ListBox1->clear();
    for (int i = 0; i < filters_->Count(); ++i) {
        const TFilter* f = filters_->GetFilter(i);
        auto* item = new QListWidgetItem(rtl::ToQString(f->Name), CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(f->Enabled ? Qt::Checked : Qt::Unchecked);
    }
    // The selection returns to the first row after every refill, whichever row was current before.
    if (CheckListBox1->count() > 0)
        CheckListBox1->setCurrentRow(0);
    // Covers the empty list too, where no row becomes current and the buttons must be disabled.
    SelectionStep();
}

// Disabled buttons keep their check, so the level survives while the stripping is off.
void TOpFilters::LevelRule()
{
    for (QRadioButton* r : {RadioButton1, RadioButton2, RadioButton3})
        r->setEnabled(CheckBox1->isChecked());
}

void TOpFilters::NewClick()
{
    TFrmAddFilter dialog(this);
    dialog.List = filters_.get();
    // The dialog works on the page's copy through List. Its result is not used: the rows are
    // refilled from the list either way.
    RunDialog(dialog);
    FillFilterList();
}

void TOpFilters::ModifyClick()
{
    const int row = Selected();
    if (row < 0)
        return;
    TFrmAddFilter dialog(this);
    dialog.List = filters_.get();
    // Setting Filter is what sets this apart from NewClick, which leaves it alone.
    dialog.Filter = filters_->GetFilter(row);
    RunDialog(dialog);
    FillFilterList();
}

void TOpFilters::RenameClick()
{
    const int row = Selected();
    if (row < 0)
        return;
    TFilter* f = filters_->GetFilter(row);
    // The query edits a copy, so a cancelled or empty entry leaves the filter's name unchanged.
    std::string name = f->Name;
    if (InputQuery("Enter New Filter Name", "Filters", name) && !name.empty())
        f->Name = name;
    FillFilterList();
}

void TOpFilters::DeleteClick()
{
    const int row = Selected();
    if (row < 0)
        return;
    // The ticks of the rows below move up with their filters.
    delete CheckListBox1->takeItem(row);
    // Row and filter must both be gone before FillFilterList collects the ticks. Deleting B from
    // A, B, C leaves rows A, C against filters A, C; with the old row still there, C would get B's
    // tick.
    filters_->Delete(row);
    FillFilterList();
}

void TOpFilters::LoadFromProfile(TUserProfile& Profile)
{
    profile_ = &Profile;
    // The old rows must go before the new filters arrive, or FillFilterList would put their ticks
    // on the filters just loaded.
    CheckListBox1->clear();
    CopyFilters(Profile.Filters(), *filters_);
    FillFilterList();
    CheckBox1->setChecked(Profile.ReadKey(kSwearFilter));
    const int level = Profile.ReadKey(kSwearFilterLevel);
    // Levels 1 to 3 become places 0 to 2, and a value outside them selects the first: 3 checks
    // RadioButton3, 7 checks RadioButton1.
    CheckRadio({RadioButton1, RadioButton2, RadioButton3}, level >= 1 && level <= 3 ? level - 1 : 0);
    LevelRule();
}

// The argument is ignored; the target is the profile last loaded, which must still exist. Before
// any load nothing is written.
void TOpFilters::SaveToProfile(TUserProfile&)
{
    if (!profile_)
        return;
    // Ticks made since the last refill are still only in the rows, so they are collected before
    // the copy.
    for (int i = 0; i < CheckListBox1->count() && i < filters_->Count(); ++i)
        filters_->GetFilter(i)->Enabled = CheckListBox1->item(i)->checkState() == Qt::Checked;
    TFilterList& running = profile_->Filters();
    CopyFilters(*filters_, running);
    running.SaveToFile();
    profile_->WriteKey(kSwearFilter, CheckBox1->isChecked());
    // Turns the place back into a level, reversing the subtraction on loading: place 2 is stored
    // as 3.
    profile_->WriteKey(kSwearFilterLevel, CheckedRadio({RadioButton1, RadioButton2, RadioButton3}) + 1);
}
