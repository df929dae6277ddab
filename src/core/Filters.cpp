/*
 * Encodes, decodes and describes single filter rules, and keeps them as an ordered list that is
 * loaded from and saved to the profile file. LoadFromFile creates a rule for each stored value and
 * lets Decode fill it; values that fail are set aside as raw text. SaveToFile runs Encode on the
 * rules and writes the raw values after them, so it depends on the file name and skipped values
 * held by the list. Rules enter and leave the list through their own constructor and destructor.
 */
#include "core/Filters.h"

#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"

using namespace rtl;

// ---- TFilter --------------------------------------------------------------------

TFilter::TFilter(TFilterList* List) : Owner(List)
{
    // A null list is allowed: the rule then stands alone, and its creator has to free it.
    if (Owner)
        Owner->Attach(this);
}

TFilter::~TFilter()
{
    // Leaving here keeps the list from holding a dangling pointer, so a rule may be deleted
    // directly.
    if (Owner)
        Owner->Detach(this);
}

namespace {

const char* BoolField(bool b) { return b ? "1" : "0"; }

// A text field as it can be stored: the separator and line breaks (which
// would shift or end the fields) become Replacement.
std::string TextField(const std::string& s, char replacement = ' ')
{
    std::string r = s;
    // Characters are replaced one for one, so a CR LF pair becomes two blanks and the length stays
    // the same.
    for (char& c : r)
        if (c == '|' || c == '\r' || c == '\n' || c == '\0')
            c = replacement;
    return r;
}

// The stored fields, in order.
enum FilterField {
    // This order is the stored format. The array in Encode and FieldNames follow it by position
    // only, so all three must change together, and moving an entry makes existing files decode
    // into the wrong fields.
    ffName, ffEnabled, ffWords, ffScope, ffWindowMasks, ffAction, ffPrefix, ffSuffix,
    ffColour, ffPlaySound, ffSoundKind, ffSoundFile, ffFlash, ffFlashText, ffStopProcessing,
};

const char* const FieldNames[FilterFieldCount] = {
    "Name", "Enabled", "Words", "Scope", "WindowMasks", "Action", "Prefix", "Suffix",
    "Colour", "PlaySound", "SoundKind", "SoundFile", "Flash", "FlashText", "StopProcessing",
};

} // namespace

std::string TFilter::Encode() const
{
    // A rule "hi" for the word "cat", enabled, with action 1, colour 255 and the rest at its
    // defaults, is stored as hi|1|cat|0||1|||255|0|0||0||0. Empty fields keep their separators,
    // since Decode finds a field by its position.
    const std::string fields[FilterFieldCount] = {
        // In the words a "?" still matches the character it stands for.
        TextField(Name), BoolField(Enabled), TextField(Words, '?'), IntToStr(Scope),
        TextField(WindowMasks), IntToStr(Action), TextField(Prefix), TextField(Suffix),
        IntToStr(Colour), BoolField(PlaySound), IntToStr(SoundKind), TextField(SoundFile),
        BoolField(Flash), TextField(FlashText), BoolField(StopProcessing),
    };
    std::string s;
    for (int i = 0; i < FilterFieldCount; ++i) {
        if (i > 0)
            s += '|';
        s += fields[i];
    }
    return s;
}

bool TFilter::Decode(const std::string& Value, std::string& Error)
{
    TStringList fields;
    SplitText(Value, "|", fields);
    // The empty value is tested separately so that the message can say so instead of giving a
    // field count.
    if (Value.empty() || fields.Count() < FilterFieldCount) {
        Error = Value.empty() ? std::string("the rule is empty")
                              : "it has " + IntToStr(fields.Count()) + " of the " +
                                    IntToStr(FilterFieldCount) + " fields";
        return false;
    }
    // All four numbers are parsed before the first member is assigned; that is what leaves the
    // rule unchanged on failure. The array is indexed by field, so its other entries stay 0 and
    // are not used.
    int32_t numbers[FilterFieldCount] = {};
    for (int i : {ffScope, ffAction, ffColour, ffSoundKind})
        if (!TryStrToInt(fields[i], numbers[i])) {
            Error = "\"" + fields[i] + "\" is not a number (" + FieldNames[i] + ")";
            return false;
        }
    Name = fields[ffName];
    Enabled = TextToBool(fields[ffEnabled], false);
    Words = fields[ffWords];
    Scope = uint8_t(numbers[ffScope]);  // stored as one byte
    WindowMasks = fields[ffWindowMasks];
    // Only the low eight bits survive the cast: 355 would be read as 99.
    Action = uint8_t(numbers[ffAction]);
    Prefix = fields[ffPrefix];
    Suffix = fields[ffSuffix];
    Colour = numbers[ffColour];
    PlaySound = TextToBool(fields[ffPlaySound], false);
    SoundKind = uint8_t(numbers[ffSoundKind]);
    SoundFile = fields[ffSoundFile];
    Flash = TextToBool(fields[ffFlash], false);
    FlashText = fields[ffFlashText];
    StopProcessing = TextToBool(fields[ffStopProcessing], false);
    return true;
}

void TFilter::GetDescription(std::string& Text) const
{
    std::vector<std::string> lines;
    lines.push_back(FormatMessageText("If incoming text contains <c:Highlight><u>%1", {Words}));
    // An action without a case here, faNothing included, adds no line, and the text goes straight
    // on to the sound, flash and scope parts.
    switch (Action) {
    case faHideLine: lines.push_back("then <c:Highlight><u>hide line"); break;
    case faLineColour: lines.push_back("then <c:Highlight><u>change line colour"); break;
    case faHideText: lines.push_back("then <c:Highlight><u>hide matching text"); break;
    case faDecorateText:
        lines.push_back("then <c:Highlight><u>change matching text properties");
        break;
    case faEchoActive: lines.push_back("then <c:Highlight><u>echo in active window"); break;
    default: break;
    }
    if (PlaySound)
        lines.push_back(FormatMessageText(
            "and play this sound: <c:Highlight><u>%1",
            {SoundKind == 1 ? ExtractFileName(SoundFile) : std::string("system beep")}));
    if (Flash)
        lines.push_back(FormatMessageText(
            "and flash <c:Highlight><u>%1</u><c:WindowText> in the statusbar", {FlashText}));
    static const char* const scopeNames[] = {"all windows", "query windows", "channel windows",
                                             "DCC chat windows"};
    // The first four scopes have the values 0 to 3 and serve as indexes into scopeNames, so the
    // two must keep the same order. In the other branch %1 brings its own blanks, giving "and
    // apply" or "and don't apply". A scope above 5 adds no line.
    if (Scope <= fsDccChatWindows)
        lines.push_back(
            FormatMessageText("and apply to <c:Highlight><u>%1", {scopeNames[Scope]}));
    else if (Scope == fsNamedWindows || Scope == fsUnnamedWindows)
        lines.push_back(FormatMessageText(
            "and%1apply to windows matching <c:Highlight><u>%2",
            {Scope == fsNamedWindows ? " " : " don't ", WindowMasks}));
    if (StopProcessing)
        lines.push_back("and stop processing filters");

    Text.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            Text += "\r\n";
        Text += lines[i];
    }
}

// ---- TFilterList ----------------------------------------------------------------

void TFilterList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    // Both indexes are checked by GetFilter before anything changes: a bad one raises here, and
    // the list stays whole. The result of the second call is not needed.
    TFilter* filter = GetFilter(CurIndex);
    GetFilter(NewIndex);
    items_.erase(items_.begin() + CurIndex);
    // NewIndex is the place the rule has afterwards, counted with the rule already taken out:
    // moving 0 to 2 in A B C D gives B C A D.
    items_.insert(items_.begin() + NewIndex, filter);
}

void TFilterList::LoadFromFile(const std::string& FileName)
{
    // The results of an earlier load go first, so an absent file leaves an empty list with no
    // errors and no skipped values.
    Clear();
    loadErrors_.clear();
    skippedValues_.clear();
    fileName_ = FileName;
    if (FileName.empty() || !FileExists(FileName))
        return;
    TStringList values;
    // A failure to open or read the file becomes one printable message, and the list stays empty.
    try {
        TIniFile ini(FileName, true);
        ini.ReadSectionValues(FilterSection, values);
    } catch (const Exception& e) {
        loadErrors_.push_back("* Filters not loaded: " + e.Message);
        return;
    }
    for (int i = 0; i < values.Count(); ++i) {
        const std::string value = values.ValueFromIndex(i);
        // The rule joins the list before it is decoded, which keeps the file's order. If decoding
        // fails, the delete below takes it out again through its destructor.
        TFilter* filter = new TFilter(this);
        std::string error;
        if (!filter->Decode(value, error)) {
            delete filter;
            loadErrors_.push_back("* Filter " + values.Names(i) + " skipped: " + error);
            skippedValues_.push_back(value);
        }
    }
}

void TFilterList::SaveToFile() const
{
    if (fileName_.empty() || !FileExists(fileName_))
        return;
    TIniFile ini(fileName_, true);
    // Groups the erase and the writes into one replace of the file. It is declared after ini and
    // so is destroyed first, while ini still exists.
    TIniBatch batch(ini);
    ini.EraseSection(FilterSection);
    // Both loops share this counter; starting again at 0 would let the skipped values overwrite
    // the first rules. Three rules and one skipped value get the keys "0" to "3", so a skipped
    // value moves behind the rules wherever it stood before.
    int key = 0;
    for (const TFilter* filter : items_)
        ini.WriteString(FilterSection, IntToStr(key++), filter->Encode());
    for (const std::string& value : skippedValues_)
        ini.WriteString(FilterSection, IntToStr(key++), value);
}
