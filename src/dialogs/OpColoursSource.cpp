/*
 * Edits the colour set of a profile, row by row or by whole themes, and shows each change on a
 * sample console. The working copy is colours_: loading, picking a colour and choosing a theme all
 * change it, and ShowSelected then redraws the swatch and the preview from it. The profile is
 * touched only by SaveToProfile, whereas SaveClick writes a theme file at once. A position in
 * ColourRows is also the row number in the list box, and theme box entries below ColorSchemeCount
 * are built-in schemes while later ones come from files.
 */
#include "dialogs/OpColoursSource.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include <algorithm>

#include "core/userprofile.h"
#include "dialogs/ColorComboBox.h"
#include "dialogs/ColourThemes.h"
#include "platform/MessageBox.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/gconsole.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"
#include "utils/IRCText.h"
#include "utils/Version.h"

using namespace platform;

namespace {

constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONINFORMATION = 0x40;

// The order here is the order of the list box, and RowOfLineType returns positions in it as plain
// numbers. Inserting or moving an entry means adjusting those numbers too.
constexpr std::array<std::pair<const char*, const char*>, ColourRowCount> RowTexts = {{
    {"Action", "action"}, {"CTCP", "ctcp"}, {"DCC", "dcc"}, {"Error", "error"},
    {"Highlight", "highlight"}, {"Info", "info"}, {"Info2", "info2"}, {"Info3", "info3"},
    {"Invite", "invite"}, {"Join", "join"}, {"Kick", "kick"}, {"Mode", "mode"},
    {"Nick Change", "nick"}, {"Nicknames", "AllNicks"}, {"Normal", "normal"}, {"Notice", "notice"},
    {"Notify", "notify"}, {"Other", "other"}, {"Own Speech", "own"}, {"Own Nick", "OwnNick"},
    {"Part", "part"}, {"Quit", "quit"}, {"Server", "server"}, {"Timestamp", "timestamp"},
    {"Topic", "topic"}, {"Wallops", "wallops"}, {"Whois", "whois"},
    {"Nicklist Background", "nicklist"}, {"Nicklist Text", "nicklistText"},
    {"Command Line", "commandline"}, {"Command Line Text", "commandlinetext"},
    {"Display Console", "aviewer"}, {"Inactive Windows", "InactiveWindows"},
    {"Message Snippets", "snippet"},
}};

// ColorSetKeys is constant-initialised, so it is there for this table.
std::array<TColourRow, ColourRowCount> MakeRows()
{
    std::array<TColourRow, ColourRowCount> rows{};
    // The field is looked up from the key, so a row's key and the colour it edits cannot drift
    // apart.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = {RowTexts[i].first, RowTexts[i].second, ColorSetFieldOf(RowTexts[i].second)};
    return rows;
}

// Text wrapped in the colour code of Colour.
std::string Coloured(TColor Colour, const std::string& Text)
{
    // Both the opening code and the closing character are derived from Colour, so the colour
    // applies to Text alone and the rest of the line keeps its own.
    std::string code;
    ColorToCode(Colour, code);
    char closer = 0;
    ColorCodeCharFor(Colour, closer);
    return code + Text + closer;
}

} // namespace

// Filled at run time during start-up, so a static initialiser in another source file must not rely
// on it.
const std::array<TColourRow, ColourRowCount> ColourRows = MakeRows();

namespace {

// Compares without regard to case. An unknown key throws, which in SaveToProfile would end the
// save with the earlier colours already written.
const TColourRow& RowOfKey(std::string_view Key)
{
    for (const TColourRow& r : ColourRows)
        if (rtl::SameText(r.Key, Key))
            return r;
    throw rtl::EListError("no colour row " + std::string(Key));
}

} // namespace

// The theme box adds these first and in this order, so "Sky" is always entry 2 and theme files
// start at ColorSchemeCount.
const std::array<std::string_view, ColorSchemeCount> ThemeBoxSchemes = {{
    "Factory Settings", "Factory Settings (High Colour)", "Sky", "Night Sky", "Terminal", "High Contrast",
}};

// The match is exact, case included. Searching by name keeps the result independent of the order
// in which the box shows the schemes.
const TColorSet* BuiltInSchemeNamed(std::string_view Name)
{
    for (size_t i = 0; i < ColorSchemeNames.size(); ++i)
        if (ColorSchemeNames[i] == Name)
            return &BuiltInColorSchemes[i];
    return nullptr;
}

// The entries are refreshed before the base class opens the list, so the popup already shows the
// current theme files.
void TThemeComboBox::showPopup()
{
    if (OnDropDown)
        OnDropDown();
    QComboBox::showPopup();
}

TOpColours::TOpColours(QWidget* Owner) : TOptGeneral(Owner)
{
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* colours = Group("Kelvarn System Colours", g);
    ListBox1 = new QListWidget(colours);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    for (const TColourRow& r : ColourRows)
        ListBox1->addItem(QString::fromLatin1(r.Text));
    Panel2 = new QFrame(colours);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::Box);
    Panel2->setAutoFillBackground(true);
    Panel2->setMinimumHeight(24);
    Button1 = Button(colours, "Button1", "Select");
    Button2 = Button(colours, "Button2", "Use &Default");
    Viewer = new TGConsole(colours);
    Viewer->setObjectName(QStringLiteral("Viewer"));
    Viewer->SetMaxLines(200);
    Viewer->SetShowTimeStamp(true);
    Viewer->SetTimeStampString("[hh:nn] ");
    Viewer->SetWrapIndent(10);
    Viewer->SetLeftIndent(2);
    SetPreviewFont(QStringLiteral(""));
    // Seven whole rows.
    ListBox1->setFixedHeight(ListBox1->sizeHintForRow(0) * 7 + 2 * ListBox1->frameWidth());
    g->addWidget(ListBox1, 0, 0, 4, 1, Qt::AlignTop);
    g->addWidget(Panel2, 0, 1);
    g->addWidget(Button1, 1, 1);
    g->addWidget(Button2, 2, 1);
    g->setRowStretch(3, 1);
    g->addWidget(Viewer, 4, 0, 1, 2);
    g->setColumnStretch(0, 1);
    g->setRowStretch(4, 1);
    root->addWidget(colours, 1);

    auto* themeRow = new QHBoxLayout;
    RzComboBox1 = new TThemeComboBox(this);
    RzComboBox1->setObjectName(QStringLiteral("RzComboBox1"));
    RzComboBox1->setEditable(true);
    RzComboBox1->setInsertPolicy(QComboBox::NoInsert);
    RzComboBox1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    RzComboBox1->setMinimumContentsLength(10);
    // The built-in themes' names show whole.
    int longest = 0;
    for (std::string_view name : ThemeBoxSchemes)
        longest = std::max(longest, RzComboBox1->fontMetrics().horizontalAdvance(
                                        QString::fromLatin1(name.data(), qsizetype(name.size()))));
    // The style adds the room for the arrow and the frame, so the minimum width fits the longest
    // name under whichever style is active.
    QStyleOptionComboBox box;
    box.initFrom(RzComboBox1);
    box.editable = true;
    const QSize text(longest + 8, RzComboBox1->fontMetrics().height());
    RzComboBox1->setMinimumWidth(
        RzComboBox1->style()->sizeFromContents(QStyle::CT_ComboBox, &box, text, RzComboBox1).width());
    Button3 = Button(this, "Button3", "&New");
    Button4 = Button(this, "Button4", "&Save");
    themeRow->addWidget(Label(this, "Colour Theme:", RzComboBox1));
    themeRow->addWidget(RzComboBox1, 1);
    themeRow->addWidget(Button3);
    themeRow->addWidget(Button4);
    root->addLayout(themeRow);

    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
    // A cancelled dialog leaves the colours alone, because chosen is used only when ChooseColor
    // returns true.
    connect(Button1, &QPushButton::clicked, this, [this] {
        TColor chosen = 0;
        if (ChooseColor(this, dialogColour_, chosen))
            SetSelectedColour(chosen);
    });
    connect(Button2, &QPushButton::clicked, this, [this] { UseDefaultClick(); });
    connect(Button3, &QPushButton::clicked, this, [this] { NewClick(); });
    connect(Button4, &QPushButton::clicked, this, [this] { SaveClick(); });
    // Both signals come from user action only, so setEditText and setCurrentIndex calls in this
    // class do not load a theme by accident. Code that changes the text itself must also set the
    // state of Button4.
    connect(RzComboBox1, &QComboBox::activated, this, [this] { ThemeChange(); });
    connect(RzComboBox1->lineEdit(), &QLineEdit::textEdited, this, [this] { ThemeChange(); });
    RzComboBox1->OnDropDown = [this] { FillThemes(); };
    Viewer->OnClick = [this](rtl::TObject*, int X, int Y, Qt::MouseButton Button) {
        if (Button == Qt::LeftButton)
            PreviewClick(X, Y);
    };
}

void TOpColours::SetPreviewFont(const QString& Family)
{
    // The size of the chat windows' default font; the ten sample lines
    // fit without scrolling.
    QFont f = Viewer->font();
    if (!Family.isEmpty())
        f.setFamily(Family);
    f.setPointSize(8);
    Viewer->SetFont(f);
    // Eleven line heights leave one spare for the ten samples: a font 13 pixels high gives 11 * 13
    // + 6 = 149.
    Viewer->setMinimumHeight(QFontMetrics(f).height() * 11 + 6);
}

TColor TOpColours::RowColour(int Row) const
{
    return ColorSetField(colours_, ColourRows.at(size_t(Row)).Field);
}

// In an editable box the current index can stay on an entry while the text has moved on, so the
// index counts only if its item text equals the edit text. Typing "Sky2" over "Sky" thus gives -1.
int TOpColours::ThemeIndex() const
{
    const int i = RzComboBox1->currentIndex();
    return i >= 0 && RzComboBox1->itemText(i) == RzComboBox1->currentText() ? i : -1;
}

// The numbers are positions in RowTexts, for example 14 for "Normal" and 21 for "Quit". The cases
// cover the line kinds that FillPreview produces.
int TOpColours::RowOfLineType(int Kind)
{
    switch (Kind) {
    case ltAction: return 0;
    case ltCTCP: return 1;
    case ltInfo: return 5;
    case ltInfo2: return 6;
    case ltJoin: return 9;
    case ltMode: return 11;
    case ltNormal: return 14;
    case ltNotice: return 15;
    case ltOwn: return 18;
    case ltQuit: return 21;
    default: return -1;
    }
}

void TOpColours::LoadFromProfile(TUserProfile& Profile)
{
    if (VerdanaInstalled)
        SetPreviewFont(QStringLiteral("Verdana"));
    ownNick_ = Profile.Nick();
    LoadColorSet(Profile, colours_);
    ListBox1->setCurrentRow(0); // the Action colour on the swatch, the preview filled
    // Called explicitly because setCurrentRow emits no signal when row 0 was already current, as
    // on a second load.
    ShowSelected();
    FillThemes();

    // The stored theme is only selected: its colours are the profile's.
    const QSignalBlocker block(RzComboBox1);
    const std::string theme = Profile.ReadKey(kColorSetTheme);
    if (theme.empty()) {
        RzComboBox1->setEditText(QString());
    } else {
        // The stored theme may be an index or a title. "2" selects "Sky", while a title that is no
        // number parses as 0 and selects the first entry until the exact search below finds its
        // own. The search comes last, so a title match wins over an index.
        const int index = rtl::StrToIntDef(theme, 0);
        RzComboBox1->setCurrentIndex(index >= 0 && index < RzComboBox1->count() ? index : -1);
        const int same = RzComboBox1->findText(rtl::ToQString(theme), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (same >= 0)
            RzComboBox1->setCurrentIndex(same);
    }
    Button4->setEnabled(!RzComboBox1->currentText().isEmpty());
}

void TOpColours::SaveToProfile(TUserProfile& Profile)
{
    themes_.Clear();
    // The theme file's order, the snippets last, after the theme's name.
    for (size_t i = 0; i + 1 < ThemeFileKeys.size(); ++i) {
        const TColourRow& row = RowOfKey(ThemeFileKeys[i]);
        Profile.WriteInteger("ColorSet", row.Key, ColorSetField(colours_, row.Field));
    }
    Profile.WriteKey(kColorSetTheme, rtl::FromQString(RzComboBox1->currentText()));
    Profile.WriteInteger("ColorSet", "snippet", colours_.Snippet);
}

void TOpColours::FillThemes()
{
    const QSignalBlocker block(RzComboBox1);
    // Index and text are taken before clear() wipes both, so that opening the list does not lose a
    // typed title.
    const int index = ThemeIndex();
    const QString text = RzComboBox1->currentText();
    RzComboBox1->clear();
    themes_.Clear();
    for (std::string_view name : ThemeBoxSchemes)
        RzComboBox1->addItem(rtl::ToQString(std::string(name)));
    for (const std::string& file : ThemeFilesIn(ProfilesFolder)) {
        const std::string title = ThemeTitle(file);
        RzComboBox1->addItem(rtl::ToQString(title));
        // The title and file pair goes to themes_, where ThemeChange and SaveClick look up the
        // file by title.
        new TSetting(themes_, title, file);
    }
    if (index >= 0 && index < RzComboBox1->count())
        RzComboBox1->setCurrentIndex(index);
    else
        RzComboBox1->setCurrentIndex(-1);
    // Must follow setCurrentIndex, which overwrites the edit text. If the files have shifted and
    // the old index now names another theme, the restored text differs and ThemeIndex gives -1.
    RzComboBox1->setEditText(text);
}

// The nick colours are embedded in the text as codes, so a colour change needs the lines built
// again and not just a repaint.
void TOpColours::FillPreview()
{
    Viewer->Lines.Clear();
    const std::string channel = "#Kelvarn";
    const std::string nick = ownNick_.empty() ? std::string("Me") : ownNick_;
    const std::pair<std::string, TLineType> lines[] = {
        {FormatMessageText(SNowTalkingIn, {channel}), ltInfo2},
        {"<" + Coloured(colours_.OwnNick, nick) + "> Hello everyone!", ltOwn},
        {"* Bob sets mode +b *!*@lamer.example.org", ltMode},
        {"<" + Coloured(colours_.AllNicks, "Alice") + "> Hi " + nick + ", how are you?", ltNormal},
        {"* Alice waves to everyone", ltAction},
        {"-Bob- Welcome to " + channel, ltNotice},
        {"* Carol has quit IRC (Ping Timeout)", ltQuit},
        {"* Dave (dave@example.org) has joined " + channel, ltJoin},
        {"* /ctcp Nickname Command [Message]", ltInfo},
        {"[" + channel + " PING]", ltCTCP},
    };
    for (const auto& [text, kind] : lines)
        Viewer->Lines.AddLine(text, kind, true);
    Viewer->update();
}

void TOpColours::ApplyColours()
{
    TColors colors;
    ColorSetToColors(colours_, colors);
    Viewer->SetColors(colors);
    Viewer->SetBGColor(colours_.AViewer);
}

void TOpColours::ShowSelected()
{
    const int row = ListBox1->currentRow();
    // With no row selected the swatch takes the button face colour and the dialog would start at
    // black.
    swatchColour_ = row >= 0 ? RowColour(row) : clBtnFace;
    dialogColour_ = row >= 0 ? RowColour(row) : clBlack;
    QPalette p = Panel2->palette();
    p.setColor(QPalette::Window, ColorToQColor(swatchColour_));
    Panel2->setPalette(p);
    ApplyColours();
    FillPreview();
}

void TOpColours::ColourEdited()
{
    ShowSelected();
    // An edited set no longer matches a built-in scheme, so that name is cleared and not saved
    // with it. The name of a user theme stays, which lets Save write the change back to its file.
    if (BuiltInSchemeNamed(rtl::FromQString(RzComboBox1->currentText()))) {
        RzComboBox1->setEditText(QString());
        Button4->setEnabled(false);
    }
}

void TOpColours::SetSelectedColour(TColor Colour)
{
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    // ColorSetField yields a reference into colours_, so the assignment edits the working copy
    // directly.
    ColorSetField(colours_, ColourRows[size_t(row)].Field) = Colour;
    ColourEdited();
}

void TOpColours::UseDefaultClick()
{
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    const int field = ColourRows[size_t(row)].Field;
    // The result is dereferenced unchecked, so ColorSchemeNames must keep an entry spelled exactly
    // "Factory Settings".
    ColorSetField(colours_, field) = ColorSetField(*BuiltInSchemeNamed("Factory Settings"), field);
    ColourEdited();
}

void TOpColours::NewClick()
{
    RzComboBox1->setEditText(QString());
    Button4->setEnabled(false);
    RzComboBox1->setFocus();
}

void TOpColours::ThemeChange()
{
    const QString text = RzComboBox1->currentText();
    Button4->setEnabled(!text.isEmpty());
    const int index = ThemeIndex();
    // Entries below ColorSchemeCount copy a built-in scheme and later ones are read from their
    // file. A typed title gives -1 and leaves the colours as they are, so the current set can be
    // saved under a new name.
    if (index >= 0 && index < ColorSchemeCount) {
        if (const TColorSet* scheme = BuiltInSchemeNamed(rtl::FromQString(text)))
            colours_ = *scheme;
    } else if (index >= ColorSchemeCount) {
        if (const TSetting* theme = themes_.FindByTitle(rtl::FromQString(text)))
            ReadColourTheme(theme->FileName, colours_);
    }
    ShowSelected();
}

void TOpColours::SaveClick()
{
    const std::string title = rtl::FromQString(RzComboBox1->currentText());
    std::string path;
    // A selected user theme is saved to the file it came from. A typed title or a built-in name
    // has no such file and gets its path from ThemeFileFor.
    if (ThemeIndex() >= ColorSchemeCount)
        if (const TSetting* theme = themes_.FindByTitle(title))
            path = theme->FileName;
    if (path.empty())
        path = ThemeFileFor(ProfilesFolder, title);
    try {
        // An empty path is thrown so that it ends in the same error message as a failed write.
        if (path.empty())
            throw rtl::Exception("no file name");
        WriteColourTheme(path, title, colours_);
    } catch (...) {
        platform::MessageBox(0, "invalid file path", "", MB_ICONERROR);
        return;
    }
    platform::MessageBox(0, "Theme saved as " + path, "Theme Saved", MB_ICONINFORMATION);
}

void TOpColours::PreviewClick(int X, int Y)
{
    // A click below the text has no valid row and gives no line. The row number is taken from line
    // at once, because ShowSelected clears and refills the preview's lines.
    const TLines* line = Viewer->RowStartAt(Viewer->BandAt(Y)).Valid() ? Viewer->MessageAt(Viewer->LineAt(X, Y)) : nullptr;
    const int row = line ? RowOfLineType(line->Kind()) : -1;
    if (row < 0) {
        ShowSelected();
        return;
    }
    ListBox1->setCurrentRow(row);
    ListBox1->setFocus();
    // Needed when the clicked kind's row was already current, since setCurrentRow then emits
    // nothing.
    ShowSelected();
}
