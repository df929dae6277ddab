/*
 * Edits the event texts and the switches for what is shown in the active window. The texts live in
 * texts_, a working copy that LoadFromProfile fills: ShowSelected puts the chosen one into Edit1,
 * typing there writes it back, and SaveToProfile stores them all. The switches have no copy; their
 * check boxes hold the state between loading and saving. Row numbers tie the list to TextOf, and
 * positions tie Switches to ActiveKeys.
 */
#include "dialogs/OpStringsSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/userprofile.h"
#include "rtl/Text.h"

namespace {

// The [ActiveWindow] keys of the switches in the page's order; the queries'
// switch (null here) is a profile field of its own.
constexpr const TKey<bool>* ActiveKeys[8] = {&kActiveWindowInvites, nullptr,           &kActiveWindowNotices,
                                             &kActiveWindowWhois,   &kActiveWindowCTCPs, &kActiveWindowDCCs,
                                             &kActiveWindowWallops, &kActiveWindowSNotices};

} // namespace

TOpStrings::TOpStrings(QWidget* Owner) : TOptGeneral(Owner)
{
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* texts = Group("Event Texts", g);
    ListBox1 = new QListWidget(texts);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // The order gives the row numbers that TextOf switches on, so the two have to change together.
    for (const char* item : {"Join", "Part", "Quit", "Action"})
        ListBox1->addItem(QString::fromLatin1(item));
    Memo1 = new QPlainTextEdit(texts);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setPlainText(QStringLiteral("$nick = nickname\n$address = address\n$text = message text\n"
                                       "$chan = channel\n$reason = reason for action\n$me = own nickname\n"
                                       "$lrb = left bracket for reason\n$rrb = right bracket for reason"));
    // The legend's eight lines without a scroll bar; the list beside it as tall.
    const int rows = Memo1->fontMetrics().lineSpacing() * 8 +
                     2 * (Memo1->frameWidth() + int(Memo1->document()->documentMargin())) + 2;
    // With a line spacing of 16, a frame of 1 and a document margin of 4, the height is 128 + 10 +
    // 2 = 140.
    ListBox1->setFixedHeight(rows);
    Memo1->setFixedHeight(rows);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setFixedWidth(ListBox1->fontMetrics().horizontalAdvance(QStringLiteral("Action")) + 24);
    Edit1 = Edit(texts, "Edit1");
    Button1 = Button(texts, "Button1", "Use &Default");
    Button2 = Button(texts, "Button2", "&Factory Settings");
    g->addWidget(ListBox1, 0, 0);
    g->addWidget(Memo1, 0, 1, 1, 3);
    g->addWidget(Label(texts, "Text:", Edit1), 1, 0);
    g->addWidget(Edit1, 1, 1, 1, 3);
    g->addWidget(Button1, 2, 2);
    g->addWidget(Button2, 2, 3);
    g->setColumnStretch(1, 1);
    root->addWidget(texts);

    QGroupBox* active = Group("Show in Active Window", g);
    CheckBox1 = Check(active, "CheckBox1", "&Invites");
    CheckBox2 = Check(active, "CheckBox2", "&Queries");
    CheckBox3 = Check(active, "CheckBox3", "&Notices");
    CheckBox4 = Check(active, "CheckBox4", "&Whois");
    CheckBox5 = Check(active, "CheckBox5", "&CTCPs");
    CheckBox6 = Check(active, "CheckBox6", "&DCCs");
    CheckBox7 = Check(active, "CheckBox7", "&Wallops");
    CheckBox8 = Check(active, "CheckBox8", "&Server Notices");
    int i = 0;
    for (QCheckBox* c : Switches()) {
        // Three to a row: the fifth switch, with i = 4, lands in row 1, column 1.
        g->addWidget(c, i / 3, i % 3);
        ++i;
    }
    root->addWidget(active);
    root->addStretch();

    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
    // textChanged also comes when the program sets the text, so showing_ keeps ShowSelected from
    // writing back what it has just read.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (std::string* t = TextOf(texts_, ListBox1->currentRow()); t && !showing_)
            *t = rtl::FromQString(text);
    });
    // Changes only the selected text. showing_ is not set here, so setText passes through the
    // textChanged handler, which stores the default in texts_.
    connect(Button1, &QPushButton::clicked, this, [this] {
        TKelvarnText built = DefaultEventTexts;
        if (const std::string* t = TextOf(built, ListBox1->currentRow()))
            Edit1->setText(rtl::ToQString(*t));
    });
    // Replaces every text at once, also Speech, which the list does not offer. Edit1 has to be
    // refreshed afterwards, as it still shows the old text.
    connect(Button2, &QPushButton::clicked, this, [this] {
        texts_ = DefaultEventTexts;
        ShowSelected();
    });
}

// Has to keep the order of ActiveKeys, since loading and saving pair the two by position.
std::array<QCheckBox*, 8> TOpStrings::Switches() const
{
    return {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8};
}

// Returns a pointer into Texts, so callers can change the text in place. Any other row, such as
// the -1 Qt gives when nothing is selected, yields null.
std::string* TOpStrings::TextOf(TKelvarnText& Texts, int Row) const
{
    switch (Row) {
    case 0: return &Texts.Join;
    case 1: return &Texts.Part;
    case 2: return &Texts.Quit;
    case 3: return &Texts.Action;
    default: return nullptr;
    }
}

void TOpStrings::ShowSelected()
{
    const std::string* t = TextOf(texts_, ListBox1->currentRow());
    showing_ = true;
    Edit1->setText(t ? rtl::ToQString(*t) : QString());
    showing_ = false;
}

void TOpStrings::LoadFromProfile(TUserProfile& Profile)
{
    LoadEventTexts(Profile, texts_);
    // Qt reports a row change only when the row differs, so on a second load with row 0 still
    // current ShowSelected has to be called directly.
    ListBox1->setCurrentRow(0);
    ShowSelected();
    int i = 0;
    for (QCheckBox* c : Switches()) {
        const TKey<bool>* key = ActiveKeys[i++];
        c->setChecked(key ? Profile.ReadKey(*key) : Profile.PrivateInActive());
    }
}

void TOpStrings::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kEventJoin, texts_.Join);
    Profile.WriteKey(kEventPart, texts_.Part);
    Profile.WriteKey(kEventQuit, texts_.Quit);
    Profile.WriteKey(kEventAction, texts_.Action);
    // Speech cannot be edited here; it is written back as loaded, or as the default after
    // "&Factory Settings".
    Profile.WriteKey(kEventSpeech, texts_.Speech);
    Profile.SetEventTexts(texts_);
    int i = 0;
    for (QCheckBox* c : Switches()) {
        // The null entry is the second one, for "&Queries", which goes to kPrivateInActive in
        // place of an [ActiveWindow] key.
        if (const TKey<bool>* key = ActiveKeys[i++])
            Profile.WriteKey(*key, c->isChecked());
        else
            Profile.WriteKey(kPrivateInActive, c->isChecked());
    }
}
