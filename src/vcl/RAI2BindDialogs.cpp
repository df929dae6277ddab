/*
 * Exposes the common dialogs and the message and input box functions to scripts. Tables of rows
 * pair script names with small callbacks, most of them instances of a few templates that unwrap
 * the script's object, call one C++ accessor and convert between its type and Variant. The one
 * external function hands these tables to the adapter under a single unit name, then registers the
 * concrete dialog classes and their factories with the runtime library. Nothing here keeps state
 * of its own between calls: dialog state lives in the dialog objects, and the tables are constant.
 */
#include "vcl/RAI2BindDialogs.h"

#include <memory>

#include "rtl/SysUtils.h"
#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtMsgDlg.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"

using namespace bind;
using namespace vcl;

namespace {

// Each class, constant and function table below is declared under this one unit name.
constexpr const char* Unit = "Dialogs";
using K = TRAI2MethodKind;

// ---- member callbacks ------------------------------------------------------------------

template <class T>
void Execute(Variant& r, TArgs& a)
{
    // The result of the dialog's own Execute becomes the script's result unchanged, so each class
    // needs a row instantiated with its own type.
    r = Variant(Self<T>(a).Execute());
}

// Get is a member function pointer fixed at compile time, so each table row gets its own plain
// function and no lookup by name happens at call time. Because the parameter is auto, the accessor
// must not be overloaded: the compiler could not tell which overload the row means.
template <class T, auto Get>
void IntGet(Variant& r, TArgs& a)
{
    // The cast pins the result to a 32-bit integer Variant whatever integral type the accessor
    // returns.
    r = Variant(int32_t((Self<T>(a).*Get)()));
}
// Serves the small enumerated properties FileEditStyle, Device and PrintRange. Their setter rows
// use IntSet, so such a property is read as a byte but written from any value that converts to an
// integer.
template <class T, auto Get>
void ByteGet(Variant& r, TArgs& a)
{
    r = ByteResult((Self<T>(a).*Get)());
}
// The value is converted before the setter runs, so a Variant that fails to convert leaves the
// property as it was. Any limit on the number itself is up to the setter; none is applied here.
template <class T, auto Set>
void IntSet(const Variant& v, TArgs& a)
{
    (Self<T>(a).*Set)(VarToInteger(v));
}
template <class T, auto Get>
void BoolGet(Variant& r, TArgs& a)
{
    // The explicit bool keeps Variant from picking an integer form should the accessor return
    // another type.
    r = Variant(bool((Self<T>(a).*Get)()));
}
template <class T, auto Set>
void BoolSet(const Variant& v, TArgs& a)
{
    (Self<T>(a).*Set)(VarToBoolean(v));
}
template <class T, auto Get>
void TextGet(Variant& r, TArgs& a)
{
    // Building a std::string first makes the result a string Variant, whether the accessor returns
    // a string by value, by reference or as a character pointer.
    r = Variant(std::string((Self<T>(a).*Get)()));
}
template <class T, auto Set>
void TextSet(const Variant& v, TArgs& a)
{
    (Self<T>(a).*Set)(VarToString(v));
}
// Option sets pass through the interpreter's set conversions only.
template <class T>
void OptionsGet(Variant& r, TArgs& a)
{
    // Takes no accessor parameter, unlike the other templates: the class must have members named
    // exactly Options and SetOptions.
    SetToVariant(Self<T>(a).Options(), r);
}
template <class T>
void OptionsSet(const Variant& v, TArgs& a)
{
    Self<T>(a).SetOptions(VariantToSet(v));
}
// A sub-object the dialog keeps.
template <class T, auto Get>
void ObjectGet(Variant& r, TArgs& a)
{
    // Takes the address of what the accessor returns, so the accessor must return a reference to
    // an object that the dialog keeps; returning by value would not compile. The script works on
    // that very object, so a change made through Files or Font reaches the dialog without a setter
    // call.
    HostObjectResult(&(Self<T>(a).*Get)(), r);
}
// Assigns the value, as an object of Source, to the dialog's sub-object:
// another class raises the invalid typecast, no object the library's
// "Cannot assign a nil to a ...".
template <class T, class Source, auto Get, auto Set>
void ObjectSet(const Variant& v, TArgs& a)
{
    // The dialog is resolved before the value is examined, so a wrong instance is reported ahead
    // of a wrong value. The object currently held supplies the class name for the nil message,
    // which means Get must return a valid object even before anything has been assigned. For the
    // Font row, Source is TFont and the name comes from the font the dialog already holds.
    T& self = Self<T>(a);
    (self.*Set)(AssignSource<Source>(v, (self.*Get)().ClassName()));
}

// Fills the getter slot and leaves the setter slot null, with no parameters. Methods such as
// Execute and CloseDialog use the same row kind as readable properties.
TRAI2MethodRow Getter(const char* name, TRAI2GetFunc f) { return {K::Getter, name, f, nullptr, 0, {}, varEmpty}; }
// The mirror of Getter: the function goes in the second slot and the first stays null. A writable
// property therefore needs two rows with the same name, and leaving out this one makes it
// read-only.
TRAI2MethodRow Setter(const char* name, TRAI2SetFunc f) { return {K::Setter, name, nullptr, f, 0, {}, varEmpty}; }
// A constructor is a getter row named Create that takes one argument, whose kind is left open as
// varEmpty.
TRAI2MethodRow Constructor(TRAI2GetFunc f) { return {K::Getter, "Create", f, nullptr, 1, {varEmpty}, varEmpty}; }

// ---- TCommonDialog ---------------------------------------------------------------------

using CD = TCommonDialog;
// There is no Create row, so this table gives scripts no way to construct the base dialog itself.
// Handle has no setter row and can only be read.
const TRAI2MethodRow CommonDialogMembers[] = {
    Getter("Handle", IntGet<CD, &CD::Handle>),
    Getter("Ctl3D", BoolGet<CD, &CD::Ctl3D>),
    Setter("Ctl3D", BoolSet<CD, &CD::SetCtl3D>),
    Getter("HelpContext", IntGet<CD, &CD::HelpContext>),
    Setter("HelpContext", IntSet<CD, &CD::SetHelpContext>),
};

// ---- TOpenDialog, TSaveDialog ----------------------------------------------------------

using OD = TOpenDialog;
// Files has a getter only: a script may read the list but cannot assign another in its place.
// HistoryList has both rows, and its setter accepts any rtl::TStrings object.
const TRAI2MethodRow OpenDialogMembers[] = {
    Constructor(Create<OD>),
    Getter("Execute", Execute<OD>),
    Getter("FileEditStyle", ByteGet<OD, &OD::FileEditStyle>),
    Setter("FileEditStyle", IntSet<OD, &OD::SetFileEditStyle>),
    Getter("Files", ObjectGet<OD, &OD::Files>),
    Getter("HistoryList", ObjectGet<OD, &OD::HistoryList>),
    Setter("HistoryList", ObjectSet<OD, rtl::TStrings, &OD::HistoryList, &OD::SetHistoryList>),
    Getter("DefaultExt", TextGet<OD, &OD::DefaultExt>),
    Setter("DefaultExt", TextSet<OD, &OD::SetDefaultExt>),
    Getter("FileName", TextGet<OD, &OD::FileName>),
    Setter("FileName", TextSet<OD, &OD::SetFileName>),
    Getter("Filter", TextGet<OD, &OD::Filter>),
    Setter("Filter", TextSet<OD, &OD::SetFilter>),
    Getter("FilterIndex", IntGet<OD, &OD::FilterIndex>),
    Setter("FilterIndex", IntSet<OD, &OD::SetFilterIndex>),
    Getter("InitialDir", TextGet<OD, &OD::InitialDir>),
    Setter("InitialDir", TextSet<OD, &OD::SetInitialDir>),
    Getter("Options", OptionsGet<OD>),
    Setter("Options", OptionsSet<OD>),
    Getter("Title", TextGet<OD, &OD::Title>),
    Setter("Title", TextSet<OD, &OD::SetTitle>),
};

// Just the members that need the save dialog's own type. FileName, Filter, Options and the rest
// are declared once, on the open dialog, from which the save dialog descends in the VCL.
const TRAI2MethodRow SaveDialogMembers[] = {
    Constructor(Create<TSaveDialog>),
    Getter("Execute", Execute<TSaveDialog>),
};

// ---- TColorDialog ----------------------------------------------------------------------

using COD = TColorDialog;
// Color travels as a signed 32-bit integer, while CustomColors is a string list that follows the
// same assignment rules as HistoryList.
const TRAI2MethodRow ColorDialogMembers[] = {
    Constructor(Create<COD>),
    Getter("Execute", Execute<COD>),
    Getter("Color", IntGet<COD, &COD::Color>),
    Setter("Color", IntSet<COD, &COD::SetColor>),
    Getter("CustomColors", ObjectGet<COD, &COD::CustomColors>),
    Setter("CustomColors", ObjectSet<COD, rtl::TStrings, &COD::CustomColors, &COD::SetCustomColors>),
    Getter("Options", OptionsGet<COD>),
    Setter("Options", OptionsSet<COD>),
};

// ---- TFontDialog -----------------------------------------------------------------------

using FD = TFontDialog;
// Font is assigned from a TFont object; a string list or any other class fails the typecast in
// ObjectSet before SetFont is reached.
const TRAI2MethodRow FontDialogMembers[] = {
    Constructor(Create<FD>),
    Getter("Execute", Execute<FD>),
    Getter("Font", ObjectGet<FD, &FD::Font>),
    Setter("Font", ObjectSet<FD, TFont, &FD::Font, &FD::SetFont>),
    Getter("Device", ByteGet<FD, &FD::Device>),
    Setter("Device", IntSet<FD, &FD::SetDevice>),
    Getter("MinFontSize", IntGet<FD, &FD::MinFontSize>),
    Setter("MinFontSize", IntSet<FD, &FD::SetMinFontSize>),
    Getter("MaxFontSize", IntGet<FD, &FD::MaxFontSize>),
    Setter("MaxFontSize", IntSet<FD, &FD::SetMaxFontSize>),
    Getter("Options", OptionsGet<FD>),
    Setter("Options", OptionsSet<FD>),
};

// ---- TPrinterSetupDialog, TPrintDialog -------------------------------------------------

const TRAI2MethodRow PrinterSetupDialogMembers[] = {
    Constructor(Create<TPrinterSetupDialog>),
    Getter("Execute", Execute<TPrinterSetupDialog>),
};

using PD = TPrintDialog;
// FromPage, ToPage, MinPage and MaxPage are independent properties here: no callback compares one
// with another, so a script may set them in any order.
const TRAI2MethodRow PrintDialogMembers[] = {
    Constructor(Create<PD>),
    Getter("Execute", Execute<PD>),
    Getter("Collate", BoolGet<PD, &PD::Collate>),
    Setter("Collate", BoolSet<PD, &PD::SetCollate>),
    Getter("Copies", IntGet<PD, &PD::Copies>),
    Setter("Copies", IntSet<PD, &PD::SetCopies>),
    Getter("FromPage", IntGet<PD, &PD::FromPage>),
    Setter("FromPage", IntSet<PD, &PD::SetFromPage>),
    Getter("MinPage", IntGet<PD, &PD::MinPage>),
    Setter("MinPage", IntSet<PD, &PD::SetMinPage>),
    Getter("MaxPage", IntGet<PD, &PD::MaxPage>),
    Setter("MaxPage", IntSet<PD, &PD::SetMaxPage>),
    Getter("Options", OptionsGet<PD>),
    Setter("Options", OptionsSet<PD>),
    Getter("PrintToFile", BoolGet<PD, &PD::PrintToFile>),
    Setter("PrintToFile", BoolSet<PD, &PD::SetPrintToFile>),
    Getter("PrintRange", ByteGet<PD, &PD::PrintRange>),
    Setter("PrintRange", IntSet<PD, &PD::SetPrintRange>),
    Getter("ToPage", IntGet<PD, &PD::ToPage>),
    Setter("ToPage", IntSet<PD, &PD::SetToPage>),
};

// ---- TFindDialog, TReplaceDialog -------------------------------------------------------

using FND = TFindDialog;
// Position needs its own callbacks because the dialog uses a Qt point while scripts use the TPoint
// record. CloseDialog returns nothing, so its callback leaves the result Variant untouched.
const TRAI2MethodRow FindDialogMembers[] = {
    Constructor(Create<FND>),
    Getter("CloseDialog", [](Variant&, TArgs& a) { Self<FND>(a).CloseDialog(); }),
    Getter("Execute", Execute<FND>),
    Getter("Left", IntGet<FND, &FND::Left>),
    Setter("Left", IntSet<FND, &FND::SetLeft>),
    Getter("Position",
           [](Variant& r, TArgs& a) {
               // Copied field by field into the script's record: a dialog at (40, 25) gives X = 40
               // and Y = 25. The script receives a copy, so changing a field of it does not move
               // the dialog; the whole record has to be assigned back.
               const QPoint p = Self<FND>(a).Position();
               PointResult(TPointBlock{p.x(), p.y()}, r);
           }),
    Setter("Position",
           [](const Variant& v, TArgs& a) {
               FND& self = Self<FND>(a);
               // A value that is not a TPoint record is rejected here, before SetPosition is
               // called. The reference points into the record passed in and is used only within
               // this callback.
               const TPointBlock& p = RecordArg<TPointBlock>(v, "TPoint");
               self.SetPosition({p.X, p.Y});
           }),
    Getter("Top", IntGet<FND, &FND::Top>),
    Setter("Top", IntSet<FND, &FND::SetTop>),
    Getter("FindText", TextGet<FND, &FND::FindText>),
    Setter("FindText", TextSet<FND, &FND::SetFindText>),
    Getter("Options", OptionsGet<FND>),
    Setter("Options", OptionsSet<FND>),
};

// Adds only the replacement text and a constructor; the search text, position and options are
// declared on the find dialog, its ancestor in the VCL.
const TRAI2MethodRow ReplaceDialogMembers[] = {
    Constructor(Create<TReplaceDialog>),
    Getter("ReplaceText", TextGet<TReplaceDialog, &TReplaceDialog::ReplaceText>),
    Setter("ReplaceText", TextSet<TReplaceDialog, &TReplaceDialog::SetReplaceText>),
};

// Guards against a row lost or added by accident. The 52 are getter rows, constructors and methods
// included, and the 34 are setter rows. By table the count is 5 + 21 + 2 + 8 + 12 + 2 + 20 + 13 +
// 3 = 86. A deliberate change to a table must change the matching number too, or the build stops.
static_assert(std::size(CommonDialogMembers) + std::size(OpenDialogMembers) + std::size(SaveDialogMembers) +
                  std::size(ColorDialogMembers) + std::size(FontDialogMembers) +
                  std::size(PrinterSetupDialogMembers) + std::size(PrintDialogMembers) +
                  std::size(FindDialogMembers) + std::size(ReplaceDialogMembers) ==
              52 + 34);

// ---- constants -------------------------------------------------------------------------

Variant I(int v) { return Variant(int32_t(v)); }

// The of names are elements for the Options set; the two fs names at the end are values for
// FileEditStyle.
const TRAI2ConstantRow OpenConstants[] = {
    {"ofReadOnly", I(ofReadOnly)},
    {"ofOverwritePrompt", I(ofOverwritePrompt)},
    {"ofHideReadOnly", I(ofHideReadOnly)},
    {"ofNoChangeDir", I(ofNoChangeDir)},
    {"ofShowHelp", I(ofShowHelp)},
    {"ofNoValidate", I(ofNoValidate)},
    {"ofAllowMultiSelect", I(ofAllowMultiSelect)},
    {"ofExtensionDifferent", I(ofExtensionDifferent)},
    {"ofPathMustExist", I(ofPathMustExist)},
    {"ofFileMustExist", I(ofFileMustExist)},
    {"ofCreatePrompt", I(ofCreatePrompt)},
    {"ofShareAware", I(ofShareAware)},
    {"ofNoReadOnlyReturn", I(ofNoReadOnlyReturn)},
    {"ofNoTestFileCreate", I(ofNoTestFileCreate)},
    {"ofNoNetworkButton", I(ofNoNetworkButton)},
    {"ofNoLongNames", I(ofNoLongNames)},
    {"ofOldStyleDialog", I(ofOldStyleDialog)},
    {"ofNoDereferenceLinks", I(ofNoDereferenceLinks)},
    {"fsEdit", I(fsEdit)},
    {"fsComboBox", I(fsComboBox)},
};
const TRAI2ConstantRow ColorConstants[] = {
    {"cdFullOpen", I(cdFullOpen)}, {"cdPreventFullOpen", I(cdPreventFullOpen)}, {"cdShowHelp", I(cdShowHelp)},
    {"cdSolidColor", I(cdSolidColor)}, {"cdAnyColor", I(cdAnyColor)},
};
// The last three names, fdScreen, fdPrinter and fdBoth, are values for Device; the others are
// elements of the font dialog's Options set.
const TRAI2ConstantRow FontConstants[] = {
    {"fdAnsiOnly", I(fdAnsiOnly)},
    {"fdTrueTypeOnly", I(fdTrueTypeOnly)},
    {"fdEffects", I(fdEffects)},
    {"fdFixedPitchOnly", I(fdFixedPitchOnly)},
    {"fdForceFontExist", I(fdForceFontExist)},
    {"fdNoFaceSel", I(fdNoFaceSel)},
    {"fdNoOEMFonts", I(fdNoOEMFonts)},
    {"fdNoSimulations", I(fdNoSimulations)},
    {"fdNoSizeSel", I(fdNoSizeSel)},
    {"fdNoStyleSel", I(fdNoStyleSel)},
    {"fdNoVectorFonts", I(fdNoVectorFonts)},
    {"fdShowHelp", I(fdShowHelp)},
    {"fdWysiwyg", I(fdWysiwyg)},
    {"fdLimitSize", I(fdLimitSize)},
    {"fdScalableOnly", I(fdScalableOnly)},
    {"fdApplyButton", I(fdApplyButton)},
    {"fdScreen", I(fdScreen)},
    {"fdPrinter", I(fdPrinter)},
    {"fdBoth", I(fdBoth)},
};
// The pr names are values for PrintRange and the po names are elements of the print dialog's
// Options set.
const TRAI2ConstantRow PrintConstants[] = {
    {"prAllPages", I(prAllPages)},   {"prSelection", I(prSelection)},
    {"prPageNums", I(prPageNums)},   {"poPrintToFile", I(poPrintToFile)},
    {"poPageNums", I(poPageNums)},   {"poSelection", I(poSelection)},
    {"poWarning", I(poWarning)},     {"poHelp", I(poHelp)},
    {"poDisablePrintToFile", I(poDisablePrintToFile)},
};
const TRAI2ConstantRow FindConstants[] = {
    {"frDown", I(frDown)},
    {"frFindNext", I(frFindNext)},
    {"frHideMatchCase", I(frHideMatchCase)},
    {"frHideWholeWord", I(frHideWholeWord)},
    {"frHideUpDown", I(frHideUpDown)},
    {"frMatchCase", I(frMatchCase)},
    {"frDisableMatchCase", I(frDisableMatchCase)},
    {"frDisableUpDown", I(frDisableUpDown)},
    {"frDisableWholeWord", I(frDisableWholeWord)},
    {"frReplace", I(frReplace)},
    {"frReplaceAll", I(frReplaceAll)},
    {"frWholeWord", I(frWholeWord)},
    {"frShowHelp", I(frShowHelp)},
};
// Three groups that meet in one call: an mt value is the message type checked by DlgTypeArg, mb
// names form the button set read by ButtonsArg, and the mr names are the modal results a script
// compares the answer with.
const TRAI2ConstantRow MessageConstants[] = {
    {"mtWarning", I(mtWarning)},   {"mtError", I(mtError)},       {"mtInformation", I(mtInformation)},
    {"mtConfirmation", I(mtConfirmation)}, {"mtCustom", I(mtCustom)},
    {"mbYes", I(mbYes)},           {"mbNo", I(mbNo)},             {"mbOK", I(mbOK)},
    {"mbCancel", I(mbCancel)},     {"mbAbort", I(mbAbort)},       {"mbRetry", I(mbRetry)},
    {"mbIgnore", I(mbIgnore)},     {"mbAll", I(mbAll)},           {"mbNoToAll", I(mbNoToAll)},
    {"mbYesToAll", I(mbYesToAll)}, {"mbHelp", I(mbHelp)},
    {"mrNone", I(mrNone)},         {"mrOk", I(mrOk)},             {"mrCancel", I(mrCancel)},
    {"mrAbort", I(mrAbort)},       {"mrRetry", I(mrRetry)},       {"mrIgnore", I(mrIgnore)},
    {"mrYes", I(mrYes)},           {"mrNo", I(mrNo)},             {"mrAll", I(mrAll)},
    {"mrNoToAll", I(mrNoToAll)},   {"mrYesToAll", I(mrYesToAll)},
};
// By table: 20 + 5 + 19 + 9 + 13 + 27 = 93. Only the number of rows is checked, not that a name is
// paired with its own value.
static_assert(std::size(OpenConstants) + std::size(ColorConstants) + std::size(FontConstants) +
                  std::size(PrintConstants) + std::size(FindConstants) + std::size(MessageConstants) ==
              93);

// ---- functions -------------------------------------------------------------------------

// The message type of argument I; the range error outside the mt values.
int DlgTypeArg(const TArgs& a, int i) { return Within(Arg(a, i), mtWarning, mtCustom); }
// The script's set of mb constants arrives as one 32-bit word, by the same conversion that
// OptionsSet uses.
uint32_t ButtonsArg(const TArgs& a, int i) { return VariantToSet(Arg(a, i)); }

// The window's place: a whole number of 32 bits.
int Place(const TArgs& a, int i) { return ArgInt(a, i); }

// The message dialog as a form, not shown; the script shows and frees it.
void CreateMessageDialog(Variant& r, TArgs& a)
{
    // Text and type are converted in separate statements, so a bad text is reported before a bad
    // type, and both before the buttons. The vcl qualifier in the call below is required: without
    // it the name would find this callback, which hides the library function.
    const std::string msg = ArgText(a, 0);
    const int type = DlgTypeArg(a, 1);
    NewObjectResult(vcl::CreateMessageDialog(msg, type, ButtonsArg(a, 2)), a, r);
}

void MessageDlgFunc(Variant& r, TArgs& a)
{
    // All the arguments are converted before the dialog opens, so a bad one raises its error with
    // nothing on screen. C++ does not fix the order in which call arguments are evaluated, so with
    // two bad arguments either error may be the one raised.
    r = Variant(int32_t(vcl::MessageDlg(ArgText(a, 0), DlgTypeArg(a, 1), ButtonsArg(a, 2), ArgInt(a, 3))));
}
void MessageDlgPos(Variant& r, TArgs& a)
{
    // Uses the same library call as MessageDlgPosHelp; the script passes six arguments and the
    // seventh is filled in here.
    r = Variant(int32_t(vcl::MessageDlgPosHelp(ArgText(a, 0), DlgTypeArg(a, 1), ButtonsArg(a, 2), ArgInt(a, 3),
                                                Place(a, 4), Place(a, 5), std::string())));
}
void MessageDlgPosHelpFunc(Variant& r, TArgs& a)
{
    r = Variant(int32_t(vcl::MessageDlgPosHelp(ArgText(a, 0), DlgTypeArg(a, 1), ButtonsArg(a, 2), ArgInt(a, 3),
                                                Place(a, 4), Place(a, 5), ArgText(a, 6))));
}
void ShowMessageFunc(Variant&, TArgs& a) { vcl::ShowMessage(ArgText(a, 0)); }
// Only an array gives the arguments; nothing shows when the text cannot be made.
void ShowMessageFmt(Variant&, TArgs& a)
{
    // Format must finish before ShowMessage is entered, so a mismatch between the text and the
    // array raises its error instead of opening a box.
    const std::string format = ArgText(a, 0);
    vcl::ShowMessage(rtl::Format(format, ArgOpenArray(a, 1)));
}
void ShowMessagePosFunc(Variant&, TArgs& a) { vcl::ShowMessagePos(ArgText(a, 0), Place(a, 1), Place(a, 2)); }
// The script gets only a string back, with no sign of whether the user confirmed; InputQuery is
// the function that reports that.
void InputBoxFunc(Variant& r, TArgs& a) { r = Variant(vcl::InputBox(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2))); }
// Value is offered as text (Empty and Null as ""); only a confirmed edit
// goes back into the script's variable.
void InputQueryFunc(Variant& r, TArgs& a)
{
    // Held refers to the argument itself, while value is a separate copy for the dialog to edit,
    // so the script's variable stays untouched while the box is open.
    const Variant& held = Arg(a, 2);
    std::string value = held.IsEmpty() || held.IsNull() ? std::string() : VarToString(held);
    const bool confirmed = vcl::InputQuery(ArgText(a, 0), ArgText(a, 1), value);
    // The variable takes the type string on confirmation, whatever it held before. Holding the
    // integer 5, it is offered as "5"; typing 7 and confirming stores the string "7" and returns
    // True, while cancelling leaves the integer 5 and returns False.
    if (confirmed)
        a.Values[2] = Variant(value);
    r = Variant(confirmed);
}

// The kinds are left as varEmpty because the callbacks convert each argument themselves, through
// ArgText, ArgInt and the like.
const TParamKinds Any3 = {varEmpty, varEmpty, varEmpty};
const TParamKinds Any4 = {varEmpty, varEmpty, varEmpty, varEmpty};
const TParamKinds Any6 = {varEmpty, varEmpty, varEmpty, varEmpty, varEmpty, varEmpty};
const TParamKinds Any7 = {varEmpty, varEmpty, varEmpty, varEmpty, varEmpty, varEmpty, varEmpty};

// The number in each row is the argument count and must cover the highest index its callback
// reads: MessageDlgPos reads up to index 5 and so declares 6. InputQuery marks its third parameter
// varByRef, since its callback writes the edited text back into that slot.
const TRAI2FunctionRow Functions[] = {
    {"CreateMessageDialog", CreateMessageDialog, 3, Any3, varEmpty},
    {"MessageDlg", MessageDlgFunc, 4, Any4, varEmpty},
    {"MessageDlgPos", MessageDlgPos, 6, Any6, varEmpty},
    {"MessageDlgPosHelp", MessageDlgPosHelpFunc, 7, Any7, varEmpty},
    {"ShowMessage", ShowMessageFunc, 1, {varEmpty}, varEmpty},
    {"ShowMessageFmt", ShowMessageFmt, 2, {varEmpty, varEmpty}, varEmpty},
    {"ShowMessagePos", ShowMessagePosFunc, 3, Any3, varEmpty},
    {"InputBox", InputBoxFunc, 3, Any3, varEmpty},
    {"InputQuery", InputQueryFunc, 3, {varEmpty, varEmpty, varByRef}, varEmpty},
};

// Matches the plain function type that the class factory registry takes, returning the new dialog
// as its base class. The object is default constructed, without the argument that a script's
// Create passes, and whoever calls the factory receives a raw pointer to it.
template <class T>
rtl::TPersistent* Make()
{
    return new T();
}

} // namespace

void RegisterDialogsBindings(TRAI2Adapter& adapter)
{
    // Binds the adapter and the unit name once, so each class declaration below needs only its
    // class and its table.
    const TClassDeclarer declare{adapter, Unit};
    // The base dialog is declared ahead of the classes that build on it, as the open dialog is
    // ahead of the save dialog and the find dialog ahead of the replace dialog. Keep that order
    // when adding a class.
    declare(TCommonDialog::StaticClass(), CommonDialogMembers);
    adapter.DeclareConstants(Unit, OpenConstants);
    declare(TOpenDialog::StaticClass(), OpenDialogMembers);
    declare(TSaveDialog::StaticClass(), SaveDialogMembers);
    adapter.DeclareConstants(Unit, ColorConstants);
    declare(TColorDialog::StaticClass(), ColorDialogMembers);
    adapter.DeclareConstants(Unit, FontConstants);
    declare(TFontDialog::StaticClass(), FontDialogMembers);
    declare(TPrinterSetupDialog::StaticClass(), PrinterSetupDialogMembers);
    adapter.DeclareConstants(Unit, PrintConstants);
    declare(TPrintDialog::StaticClass(), PrintDialogMembers);
    adapter.DeclareConstants(Unit, FindConstants);
    declare(TFindDialog::StaticClass(), FindDialogMembers);
    declare(TReplaceDialog::StaticClass(), ReplaceDialogMembers);
    adapter.DeclareConstants(Unit, MessageConstants);
    adapter.DeclareFunctions(Unit, Functions);

    // This registration is separate from the script declarations above and covers the eight
    // concrete dialogs; TCommonDialog is left out. A new dialog class needs an entry here as well
    // as a factory below.
    rtl::RegisterClasses({TOpenDialog::StaticClass(), TSaveDialog::StaticClass(), TFontDialog::StaticClass(),
                          TColorDialog::StaticClass(), TPrintDialog::StaticClass(),
                          TPrinterSetupDialog::StaticClass(), TFindDialog::StaticClass(),
                          TReplaceDialog::StaticClass()});
    rtl::RegisterClassFactory(TOpenDialog::StaticClass(), Make<TOpenDialog>);
    rtl::RegisterClassFactory(TSaveDialog::StaticClass(), Make<TSaveDialog>);
    rtl::RegisterClassFactory(TFontDialog::StaticClass(), Make<TFontDialog>);
    rtl::RegisterClassFactory(TColorDialog::StaticClass(), Make<TColorDialog>);
    rtl::RegisterClassFactory(TPrintDialog::StaticClass(), Make<TPrintDialog>);
    rtl::RegisterClassFactory(TPrinterSetupDialog::StaticClass(), Make<TPrinterSetupDialog>);
    rtl::RegisterClassFactory(TFindDialog::StaticClass(), Make<TFindDialog>);
    rtl::RegisterClassFactory(TReplaceDialog::StaticClass(), Make<TReplaceDialog>);
}
