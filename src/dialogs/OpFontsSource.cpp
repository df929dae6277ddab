#include "dialogs/OpFontsSource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <utility>

#include "core/ProfileKeys.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "utils/SystemFonts.h"

namespace {

constexpr std::pair<int, const char*> Charsets[] = {
    {0, "Western"},       {1, "Default"},       {2, "Symbol"},
    {77, "Macintosh"},    {128, "Shift-jis"},   {129, "Wansung"},
    {130, "Johab"},       {134, "Simplified Chinese"}, {136, "Traditional Chinese"},
    {161, "Greek"},       {162, "Turkish"},     {163, "Vietnamese"},
    {177, "Hebrew"},      {178, "Arabic"},      {186, "Baltic"},
    {204, "Cyrillic"},    {222, "Thai"},        {238, "Central European"},
    {255, "OEM"},
};

// The font of a field at the edit's usual size.
QFont EditFont(const TFontField& Field)
{
    QFont f = Field.Edit->parentWidget() ? Field.Edit->parentWidget()->font() : Field.Edit->font();
    f.setFamily(rtl::ToQString(LocalFontName(Field.Name)));
    f.setBold(!Field.App && (Field.Style & FontStyleBold));
    f.setItalic(!Field.App && (Field.Style & FontStyleItalic));
    return f;
}

using WS = QFontDatabase::WritingSystem;

// The script a character set writes; Any for the default and OEM sets.
WS WritingSystemOf(int Charset)
{
    switch (Charset) {
    case 0: case 77: case 162: case 186: case 238: return QFontDatabase::Latin;
    case 2: return QFontDatabase::Symbol;
    case 128: return QFontDatabase::Japanese;
    case 129: case 130: return QFontDatabase::Korean;
    case 134: return QFontDatabase::SimplifiedChinese;
    case 136: return QFontDatabase::TraditionalChinese;
    case 161: return QFontDatabase::Greek;
    case 163: return QFontDatabase::Vietnamese;
    case 177: return QFontDatabase::Hebrew;
    case 178: return QFontDatabase::Arabic;
    case 204: return QFontDatabase::Cyrillic;
    case 222: return QFontDatabase::Thai;
    default: return QFontDatabase::Any;
    }
}

// The character set of a script chosen anew.
uint8_t CharsetOf(WS System)
{
    if (System == QFontDatabase::Any)
        return 1;
    for (const auto& [number, name] : Charsets)
        if (number != 1 && WritingSystemOf(number) == System)
            return uint8_t(number);
    return 1;
}

// The font dialog's script box: its entries are the writing systems in
// their order. Null when the dialog has none.
QComboBox* ScriptBox(QFontDialog& Dialog)
{
    for (QComboBox* box : Dialog.findChildren<QComboBox*>())
        if (box->count() > QFontDatabase::Greek &&
            box->itemText(QFontDatabase::Greek) == QFontDatabase::writingSystemName(QFontDatabase::Greek))
            return box;
    return nullptr;
}

// The face of Family nearest to bold and italic as asked (the dialog
// would otherwise guess a face by its name, and may guess wrong).
QString StyleNameFor(const QString& Family, bool Bold, bool Italic)
{
    const int want = Bold ? QFont::Bold : QFont::Normal;
    QString best;
    int distance = 0;
    for (const QString& style : QFontDatabase::styles(Family)) {
        // An oblique face is slanted too (the database calls only italic ones so).
        if ((QFontDatabase::font(Family, style, 10).style() != QFont::StyleNormal) != Italic)
            continue;
        // Of faces as heavy, the one of the usual width.
        int d = 2 * std::abs(QFontDatabase::weight(Family, style) - want);
        for (const char* width : {"Condensed", "Narrow", "Expanded", "Wide"})
            if (style.contains(QLatin1String(width), Qt::CaseInsensitive))
                d += 1;
        if (best.isEmpty() || d < distance) {
            best = style;
            distance = d;
        }
    }
    return best;
}

} // namespace

std::string CharsetName(int Charset)
{
    for (const auto& [number, name] : Charsets)
        if (number == Charset)
            return name;
    return "Unknown";
}

TOpFonts::TOpFonts(QWidget* Owner) : TOptGeneral(Owner)
{
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* fonts = Group("Default Fonts", g);
    const std::pair<TFontField*, const char*> rows[] = {
        {&Edit14, "Global Font:"}, {&Edit15, "Channel Font:"}, {&Edit16, "Status Font:"},
        {&Edit17, "Query/Chat Font:"}, {&Edit1, "Application Font:"},
    };
    const char* names[] = {"Edit14", "Edit15", "Edit16", "Edit17", "Edit1"};
    int row = 0;
    for (const auto& [field, caption] : rows) {
        field->Edit = Edit(fonts, names[row]);
        field->Edit->setReadOnly(true);
        field->Edit->setContextMenuPolicy(Qt::NoContextMenu);
        field->Button = Button(fonts, (std::string("FontButton") + std::to_string(row + 1)).c_str(), "...");
        field->Button->setToolTip(QStringLiteral("Choose a font"));
        field->Button->setFixedWidth(field->Button->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
        g->addWidget(Label(fonts, caption, field->Button), row, 0);
        g->addWidget(field->Edit, row, 1);
        g->addWidget(field->Button, row, 2);
        TFontField* f = field;
        connect(field->Button, &QPushButton::clicked, this, [this, f] { ChooseFont(*f); });
        ++row;
    }
    Edit1.App = true;
    root->addWidget(fonts);
    root->addStretch();
}

void TOpFonts::Show(TFontField& Field)
{
    Field.Edit->setFont(EditFont(Field));
    const std::string script = " / " + CharsetName(Field.Charset);
    Field.Edit->setText(rtl::ToQString(Field.App ? Field.Name + script
                                                 : rtl::IntToStr(Field.Size) + " pt. " + Field.Name + script));
    Field.Edit->setCursorPosition(0);
    Field.Edit->setToolTip(Field.Edit->text()); // the whole text where the edit is too narrow
}

void TOpFonts::LoadFromProfile(TUserProfile& Profile)
{
    for (auto [field, key] : {std::pair{&Edit14, "Def"}, {&Edit15, "DefChan"}, {&Edit16, "DefStat"},
                              {&Edit17, "DefQuery"}}) {
        TFontInfo info;
        try {
            Profile.ReadFontInfo(key, "", info);
        } catch (const rtl::EConvertError&) {
            // A character set that is no number: the rest of the text holds.
        }
        field->Name = info.Name;
        field->Size = info.Size;
        field->Style = info.Style;
        field->Charset = info.Charset;
        Show(*field);
    }
    const TUserProfile* current = CurrentProfile();
    const std::string app = ProfileDefault(kAppFont);
    Edit1.Name = current ? current->ReadKey(kAppFont) : app;
    Edit1.Charset = current ? current->ReadKey(kAppFontCharSet) : 1;
    Show(Edit1);
}

std::string TOpFonts::FontText(const TFontField& Field)
{
    return Field.Name + "," + rtl::IntToStr(Field.Size) + "," + rtl::IntToStr(Field.Style) + "," +
           rtl::IntToStr(Field.Charset);
}

void TOpFonts::SaveToProfile(TUserProfile& Profile)
{
    if (TUserProfile* current = CurrentProfile()) {
        current->WriteKey(kAppFont, Edit1.Name);
        current->WriteKey(kAppFontCharSet, Edit1.Charset);
    }
    Profile.WriteKey(kFontDef, FontText(Edit14));
    Profile.WriteKey(kFontDefChan, FontText(Edit15));
    Profile.WriteKey(kFontDefStat, FontText(Edit16));
    Profile.WriteKey(kFontDefQuery, FontText(Edit17));
}

void TOpFonts::TakeFont(TFontField& Field, const QFont& Font)
{
    Field.Name = rtl::FromQString(Font.family());
    if (!Field.App) {
        if (Font.pointSize() > 0)
            Field.Size = Font.pointSize();
        Field.Style = uint8_t((Font.bold() ? FontStyleBold : 0) | (Font.italic() ? FontStyleItalic : 0));
    }
    Show(Field);
}

void TOpFonts::ChooseFont(TFontField& Field)
{
    QFont start = EditFont(Field);
    if (!Field.App)
        start.setPointSize(Field.Size > 0 ? Field.Size : 8);
    const QString face = StyleNameFor(start.family(), start.bold(), start.italic());
    if (!face.isEmpty())
        start.setStyleName(face);
    QFontDialog dialog(start, this);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // No effects: only the face, its size and bold and italic.
    for (QCheckBox* effect : dialog.findChildren<QCheckBox*>())
        if (auto* box = qobject_cast<QGroupBox*>(effect->parentWidget()))
            box->hide();
        else
            effect->hide();
    // The script shown is the character set's; it does not narrow the
    // faces offered until the user picks one.
    QComboBox* script = ScriptBox(dialog);
    const WS stored = WritingSystemOf(Field.Charset);
    if (script) {
        const QSignalBlocker quiet(script);
        script->setCurrentIndex(stored);
    }
    // The dialog may show a stored face in another style than its own
    // (a regular face it knows only by a style name such as "Book" comes
    // up oblique): a font left as the dialog showed it keeps what it was.
    const QFont shown = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QFont chosen = dialog.selectedFont();
    const bool unchanged = chosen.family() == shown.family() && chosen.pointSize() == shown.pointSize() &&
                           chosen.bold() == shown.bold() && chosen.italic() == shown.italic();
    // Another script takes its character set; the same one keeps the
    // stored number (Central European stays so under Latin).
    if (script && script->currentIndex() != stored)
        Field.Charset = CharsetOf(WS(script->currentIndex()));
    if (unchanged)
        Show(Field);
    else
        TakeFont(Field, chosen);
}
