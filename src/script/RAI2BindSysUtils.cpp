// Script unit "SysUtils": the exception classes, the runtime's string,
// number, file, date and format routines, the search record and the file
// mode and attribute constants.
#include <cstddef>
#include <cstring>
#include <exception>

#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "rtl/Classes.h"
#include "script/RAI2Bind.h"
#include "script/RAI2Errors.h"

using namespace bind;

namespace {

// Makes the SysUtils routines callable from scripts by filling tables of classes, methods,
// functions and constants, which RegisterSysUtilsBindings hands to the adapter at the end. A plain
// C++ function enters the table through Fwd, which takes the parameter count from its type; a
// handler that works on the raw arguments, for example to write back to a variable or to read an
// open list, enters through Row. Handlers put the result into r and by-reference results into
// a.Values. The Str routines treat a character pointer as a text value cut at its first zero, so
// they return text where a pointer would be expected. State that outlasts a call sits in the
// script's memory blocks and search records, in file handles and in the runtime's FormatSettings.
constexpr const char* Unit = "SysUtils";

// ---- Exception ---------------------------------------------------------------

rtl::Exception& ExceptionOf(const TArgs& a)
{
    // The cast gives null for a missing object and also for an object of a class not derived from
    // rtl::Exception, so both end in the same access violation and callers can use the reference
    // unchecked.
    auto* e = dynamic_cast<rtl::Exception*>(VariantToObject(a.Obj));
    if (!e)
        throw rtl::EAccessViolation("Access violation: the object no longer exists");
    return *e;
}

// The four working constructors end here and differ just in where the text comes from (argument or
// resource) and whether a help context is passed; those without one pass 0.
void NewException(Variant& r, std::string message, int helpContext)
{
    auto* e = new rtl::Exception(std::move(message));
    e->HelpContext = helpContext;
    // Script is named as the owner because the object was made at the script's request and nothing
    // on the C++ side keeps the pointer.
    ObjectToVariant(e, r, rtl::TObjectOwner::Script);
}

void Create(Variant& r, TArgs& a) { NewException(r, ArgText(a, 0), 0); }
void CreateRes(Variant& r, TArgs& a) { NewException(r, LoadResText(ArgInt(a, 0)), 0); }
void CreateHelp(Variant& r, TArgs& a) { NewException(r, ArgText(a, 0), ArgInt(a, 1)); }
void CreateResHelp(Variant& r, TArgs& a) { NewException(r, LoadResText(ArgInt(a, 0)), ArgInt(a, 1)); }
// One handler serves the four constructor rows that take a format list. The identifier in the
// arguments tells which was called, so a call of CreateFmt reports "Exception.CreateFmt".
void NotProvided(Variant&, TArgs& a) { RaiseNotImplemented("Exception." + a.Identifier); }
void HelpContext(Variant& r, TArgs& a) { r = Variant(int32_t(ExceptionOf(a).HelpContext)); }
void SetHelpContext(const Variant& v, TArgs& a) { ExceptionOf(a).HelpContext = VarToInteger(v); }
void Message(Variant& r, TArgs& a) { r = Variant(ExceptionOf(a).Message); }
void SetMessage(const Variant& v, TArgs& a) { ExceptionOf(a).Message = VarToString(v); }

// A property that can be read and written takes two rows under one name: a Getter with no set
// function and a Setter with no get function. The count in a row must cover the highest argument
// index its handler reads, so CreateHelp, which reads arguments 0 and 1, has 2.
const TRAI2MethodRow ExceptionMembers[] = {
    {TRAI2MethodKind::Getter, "Create", Create, nullptr, 1, {varEmpty}, varObject},
    {TRAI2MethodKind::ClassGetter, "CreateFmt", NotProvided, nullptr, 2, {varEmpty, varEmpty}, varObject},
    {TRAI2MethodKind::ClassGetter, "CreateRes", CreateRes, nullptr, 1, {varEmpty}, varObject},
    {TRAI2MethodKind::ClassGetter, "CreateResFmt", NotProvided, nullptr, 2, {varEmpty, varEmpty}, varObject},
    {TRAI2MethodKind::ClassGetter, "CreateHelp", CreateHelp, nullptr, 2, {varEmpty, varEmpty}, varObject},
    {TRAI2MethodKind::ClassGetter, "CreateFmtHelp", NotProvided, nullptr, 3, {varEmpty, varEmpty, varEmpty}, varObject},
    {TRAI2MethodKind::ClassGetter, "CreateResHelp", CreateResHelp, nullptr, 2, {varEmpty, varEmpty}, varObject},
    {TRAI2MethodKind::ClassGetter, "CreateResFmtHelp", NotProvided, nullptr, 3, {varEmpty, varEmpty, varEmpty},
     varObject},
    {TRAI2MethodKind::Getter, "HelpContext", HelpContext, nullptr, 0, {}, varInteger},
    {TRAI2MethodKind::Setter, "HelpContext", nullptr, SetHelpContext, 0, {}, varEmpty},
    {TRAI2MethodKind::Getter, "Message", Message, nullptr, 0, {}, varString},
    {TRAI2MethodKind::Setter, "Message", nullptr, SetMessage, 0, {}, varEmpty},
};

// Pairs the name a script uses with the runtime class it stands for, so that registration can run
// over a table.
struct ClassRow {
    const char* Name;
    rtl::TClass Class;
};

// These classes are declared by name alone: RegisterSysUtilsBindings attaches ExceptionMembers to
// the base class Exception and to none of them.
const ClassRow ExceptionClasses[] = {
    {"EAbort", rtl::EAbort::StaticClass()},
    {"EOutOfMemory", rtl::EOutOfMemory::StaticClass()},
    {"EInOutError", rtl::EInOutError::StaticClass()},
    {"EIntError", rtl::EIntError::StaticClass()},
    {"EDivByZero", rtl::EDivByZero::StaticClass()},
    {"ERangeError", rtl::ERangeError::StaticClass()},
    {"EIntOverflow", rtl::EIntOverflow::StaticClass()},
    {"EMathError", rtl::EMathError::StaticClass()},
    {"EInvalidOp", rtl::EInvalidOp::StaticClass()},
    {"EZeroDivide", rtl::EZeroDivide::StaticClass()},
    {"EOverflow", rtl::EOverflow::StaticClass()},
    {"EUnderflow", rtl::EUnderflow::StaticClass()},
    {"EInvalidPointer", rtl::EInvalidPointer::StaticClass()},
    {"EInvalidCast", rtl::EInvalidCast::StaticClass()},
    {"EConvertError", rtl::EConvertError::StaticClass()},
    {"EAccessViolation", rtl::EAccessViolation::StaticClass()},
    {"EPrivilege", rtl::EPrivilege::StaticClass()},
    {"EStackOverflow", rtl::EStackOverflow::StaticClass()},
    {"EControlC", rtl::EControlC::StaticClass()},
    {"EVariantError", rtl::EVariantError::StaticClass()},
    {"EPropReadOnly", rtl::EPropReadOnly::StaticClass()},
    {"EPropWriteOnly", rtl::EPropWriteOnly::StaticClass()},
    {"EExternalException", rtl::EExternalException::StaticClass()},
    {"EAssertionFailed", rtl::EAssertionFailed::StaticClass()},
    {"EAbstractError", rtl::EAbstractError::StaticClass()},
    {"EIntfCastError", rtl::EIntfCastError::StaticClass()},
    {"EInvalidContainer", rtl::EInvalidContainer::StaticClass()},
    {"EInvalidInsert", rtl::EInvalidInsert::StaticClass()},
    {"EPackageError", rtl::EPackageError::StaticClass()},
    {"EWin32Error", rtl::EWin32Error::StaticClass()},
};
// A row added or lost by accident stops the build; change the number together with the table.
static_assert(std::size(ExceptionClasses) == 30);

// ---- memory and string pointers ----------------------------------------------

void AllocMem(Variant& r, TArgs& a) { r = NewBlock(ArgInt(a, 0)); }

// A block holding the text and its terminating zero.
Variant StringBlock(const std::string& s)
{
    // The size is widened to 64 bits before one is added for the terminator: "abc" asks for 4
    // bytes. The copy below writes just the 3 text bytes, so the last byte keeps the value
    // NewBlock gave it and must be zero from there.
    Variant p = NewBlock(int64_t(s.size()) + 1);
    std::memcpy(FindBlock(p)->data(), s.data(), s.size());
    return p;
}

// The block made here belongs to the script until it passes the pointer to DisposeStr or replaces
// it with AssignStr.
void NewStr(Variant& r, TArgs& a) { r = StringBlock(ArgText(a, 0)); }
void DisposeStr(Variant&, TArgs& a) { FreeBlock(Arg(a, 0)); }
void AssignStr(Variant&, TArgs& a)
{
    // The text is copied out before the old block is freed, because the source may lie in that
    // very block. It also means that an error while reading the source leaves the old block and
    // the variable as they were.
    const std::string s = ArgText(a, 1);
    FreeBlock(Arg(a, 0));
    a.Values[0] = StringBlock(s);
}
// Works on string values, unlike AssignStr: both texts are read, joined and stored as a string,
// and no memory block is taken or freed.
void AppendStr(Variant&, TArgs& a) { a.Values[0] = Variant(ArgText(a, 0) + ArgText(a, 1)); }

// ---- case and comparison -----------------------------------------------------

// Texts as zero-terminated buffers: what stands before the first zero.
std::string Buffer(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

// Reduces a comparison result to -1, 0 or 1, so that scripts don't depend on the size of the
// number the runtime returns.
int32_t Sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }
// This and the similar one-line wrappers give Forward a single plain signature from which the
// parameters can be taken.
std::string Upper(std::string_view s) { return rtl::UpperCase(s); }
std::string Lower(std::string_view s) { return rtl::LowerCase(s); }
// CompareStr and CompareText pass on the runtime's own number, while the Ansi and Str forms below
// return its sign; scripts should test the result against zero, not against 1 or -1.
int32_t CompareStrOf(std::string_view a, std::string_view b) { return rtl::CompareStr(a, b); }
int32_t CompareTextOf(std::string_view a, std::string_view b) { return rtl::CompareText(a, b); }
int32_t AnsiCompareStr(std::string_view a, std::string_view b) { return Sign(rtl::CompareStr(a, b)); }
int32_t AnsiCompareText(std::string_view a, std::string_view b) { return Sign(rtl::CompareText(a, b)); }
// Both texts are cut at their first zero before they are compared, so two strings that differ just
// after an embedded zero count as equal.
int32_t StrComp(std::string_view a, std::string_view b) { return Sign(rtl::CompareStr(Buffer(a), Buffer(b))); }
int32_t StrIComp(std::string_view a, std::string_view b) { return Sign(rtl::CompareText(Buffer(a), Buffer(b))); }
int32_t StrLComp(std::string_view a, std::string_view b, int32_t n)
{
    // A negative length counts as 0, which leaves two empty prefixes and the result 0. With length
    // 2, "abcd" and "abxy" are equal; a length beyond the text compares all of it.
    const size_t len = size_t(std::max(n, 0));
    return StrComp(Buffer(a).substr(0, len), Buffer(b).substr(0, len));
}
int32_t StrLIComp(std::string_view a, std::string_view b, int32_t n)
{
    // The same clamp as in StrLComp, needed because a negative number turned into size_t would
    // become a huge length and compare the whole texts.
    const size_t len = size_t(std::max(n, 0));
    return StrIComp(Buffer(a).substr(0, len), Buffer(b).substr(0, len));
}

void CompareMem(Variant& r, TArgs& a)
{
    const int32_t n = ArgInt(a, 2);
    // With a count of zero or less the answer is true and neither pointer is read, so such a call
    // works even with pointers that lead nowhere.
    r = Variant(n <= 0 || ReadRaw(Arg(a, 0), n) == ReadRaw(Arg(a, 1), n));
}

// The start of the last UTF-8 character of S (its last byte when S is no
// valid UTF-8 there).
size_t LastCharStart(std::string_view s)
{
    // Without this test the size minus one below would wrap around to the largest size_t.
    if (s.empty())
        return 0;
    size_t i = s.size() - 1;
    // A UTF-8 character has at most 4 bytes, so the search goes back no more than 3 bytes from the
    // last one, however long the text is.
    const size_t floor = s.size() >= 4 ? s.size() - 4 : 0;
    // Bytes of the form 10xxxxxx continue a character, so the loop steps back over them. For the
    // bytes 61 C3 A9 it starts at index 2, passes A9 and stops at C3, index 1.
    while (i > floor && (uint8_t(s[i]) & 0xC0) == 0x80)
        --i;
    // The position found counts when it holds a lead byte or a plain ASCII byte; if the loop ran
    // to its limit and still stands on a following byte, the last byte is taken alone.
    return (uint8_t(s[i]) & 0xC0) == 0xC0 || uint8_t(s[i]) < 0x80 ? i : s.size() - 1;
}

// For an empty text the start is 0 and the result is empty.
std::string AnsiLastChar(std::string_view s) { return std::string(s.substr(LastCharStart(s))); }
std::string AnsiStrLastChar(std::string_view s) { return AnsiLastChar(Buffer(s)); }

// ---- trimming, quoting, numbers ---------------------------------------------

std::string TrimOf(std::string_view s) { return rtl::Trim(s); }
std::string TrimLeftOf(std::string_view s) { return rtl::TrimLeft(s); }
std::string TrimRightOf(std::string_view s) { return rtl::TrimRight(s); }
std::string QuotedStrOf(std::string_view s) { return rtl::QuotedStr(s); }
std::string AnsiQuotedStrOf(std::string_view s, char quote) { return rtl::AnsiQuotedStr(s, quote); }
void AnsiExtractQuotedStr(Variant& r, TArgs& a)
{
    // The runtime call gets a local copy, which it may change, and the copy is written back once
    // the result is stored. If the call throws, the script's variable still has its old text.
    std::string src = ArgText(a, 0);
    r = Variant(rtl::AnsiExtractQuotedStr(src, ArgChar(a, 1)));
    a.Values[0] = Variant(std::move(src));
}
std::string AdjustLineBreaksOf(std::string_view s) { return rtl::AdjustLineBreaks(s); }
bool IsValidIdentOf(std::string_view s) { return rtl::IsValidIdent(s); }
std::string IntToStrOf(int32_t v) { return rtl::IntToStr(v); }
// The cast makes a negative number show its 32-bit pattern: -1 becomes FFFFFFFF and not a minus
// sign with digits.
std::string IntToHexOf(int32_t v, int32_t digits) { return rtl::IntToHex(uint32_t(v), digits); }
int32_t StrToIntOf(std::string_view s) { return rtl::StrToInt(s); }
int32_t StrToIntDefOf(std::string_view s, int32_t def) { return rtl::StrToIntDef(s, def); }
std::string LoadStr(int32_t ident) { return LoadResText(ident); }

// ---- file handles --------------------------------------------------------------

int32_t FileOpenOf(std::string_view name, int32_t mode) { return rtl::FileOpen(std::string(name), mode); }
int32_t FileCreateOf(std::string_view name) { return rtl::FileCreate(std::string(name)); }

// Up to Count bytes into the value of the variable passed, which must hold them.
void FileRead(Variant& r, TArgs& a)
{
    const int32_t handle = ArgInt(a, 0);
    const int32_t count = ArgInt(a, 2);
    // The bytes read here are dropped; the call is made for its check alone. The cast in the next
    // line relies on it, since a negative count would turn into an enormous buffer size.
    ReadRaw(Arg(a, 1), count);  // the range error before anything is read
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    const int n = rtl::FileRead(handle, bytes.data(), count);
    // At the end of the file (0) or on an error (negative) the variable stays untouched and the
    // script sees the number as the result. On a short read the buffer is first cut to what
    // arrived: with a count of 100 and 40 bytes read, 40 are written.
    if (n > 0) {
        bytes.resize(size_t(n));
        WriteRaw(a.Values[1], bytes);
    }
    r = Variant(int32_t(n));
}

void FileWrite(Variant& r, TArgs& a)
{
    // The bytes are taken from the variable before the file is touched, so an error over the count
    // or the value means that nothing was written.
    const std::vector<uint8_t> bytes = ReadRaw(Arg(a, 1), ArgInt(a, 2));
    r = Variant(int32_t(rtl::FileWrite(ArgInt(a, 0), bytes.data(), int(bytes.size()))));
}

// The offset has 32 bits but the position comes back in 64, which leaves room for positions past 2
// GB in a seek from the current place or the end.
int64_t FileSeekOf(int32_t handle, int32_t offset, int32_t origin) { return rtl::FileSeek(handle, offset, origin); }
void FileCloseOf(int32_t handle) { rtl::FileClose(handle); }
int32_t FileAgeOf(std::string_view name) { return rtl::FileAge(std::string(name)); }
bool FileExistsOf(std::string_view name) { return rtl::FileExists(rtl::NormalizePath(name)); }
int32_t FileGetDateOf(int32_t handle) { return rtl::FileGetDate(handle); }
int32_t FileSetDateOf(int32_t handle, int32_t age) { return rtl::FileSetDate(handle, age); }
int32_t FileGetAttrOf(std::string_view name) { return rtl::FileGetAttr(std::string(name)); }
int32_t FileSetAttrOf(std::string_view name, int32_t attr) { return rtl::FileSetAttr(std::string(name), attr); }

// ---- searching -------------------------------------------------------------------

TSearchRecBlock& SearchRecOf(const TArgs& a, int i) { return RecordArg<TSearchRecBlock>(Arg(a, i), "TSearchRec"); }

void FindFirst(Variant& r, TArgs& a)
{
    // The record is looked up before the search starts. If the argument is no TSearchRec, the
    // error comes while no search is open that would then have no holder to close it.
    TSearchRecBlock& block = SearchRecOf(a, 2);
    rtl::TSearchRec f;
    const int result = rtl::FindFirst(ArgText(a, 0), ArgInt(a, 1), f);
    // The record is stored on failure too, with the flag telling whether an entry was found. The
    // script gets 0 for success and the runtime's other code otherwise.
    StoreSearchRec(block, f, result == 0);
    r = Variant(int32_t(result));
}

void FindNext(Variant& r, TArgs& a)
{
    TSearchRecBlock& block = SearchRecOf(a, 0);
    // The runtime's own search record lives just for this call. The script's block carries the
    // search from one call to the next: load it, advance, store it again, or the next call would
    // start from the old position.
    rtl::TSearchRec f = LoadSearchRec(block);
    const int result = rtl::FindNext(f);
    StoreSearchRec(block, f, result == 0);
    r = Variant(int32_t(result));
}

void FindClose(Variant&, TArgs& a)
{
    TSearchRecBlock& block = SearchRecOf(a, 0);
    // Ends the sequence FindFirst, then FindNext until the result is not 0, then FindClose.
    rtl::TSearchRec f = LoadSearchRec(block);
    rtl::FindClose(f);
    // The closed record goes back into the block with the found flag off, so that the block
    // reflects what FindClose left and not the search as it was while open.
    StoreSearchRec(block, f, false);
}

// ---- file names and folders ---------------------------------------------------

bool DeleteFileOf(std::string_view n) { return rtl::DeleteFile(rtl::NormalizePath(n)); }
bool RenameFileOf(std::string_view from, std::string_view to)
{
    return rtl::RenameFile(rtl::NormalizePath(from), rtl::NormalizePath(to));
}
std::string ChangeFileExtOf(std::string_view n, std::string_view ext) { return rtl::ChangeFileExt(n, ext); }
std::string ExtractFilePathOf(std::string_view n) { return rtl::ExtractFilePath(n); }
std::string ExtractFileDirOf(std::string_view n) { return rtl::ExtractFileDir(n); }
// No drive letters here: only a "//server/share" start is a drive.
std::string ExtractFileDrive(std::string_view n)
{
    const std::string p = rtl::NormalizePath(n);
    // Shorter than "//x" or without the double slash there can be no server name, so the result is
    // empty, as it is for an ordinary path such as "/home/a".
    if (p.size() < 3 || p.compare(0, 2, "//") != 0)
        return {};
    const size_t share = p.find('/', 2);
    // No slash after the server means there is no share, and a slash right at index 2 means the
    // server name is empty, as in "///x".
    if (share == std::string::npos || share == 2)
        return {};
    // For "//srv/pub/a.txt" the share's slash is at 5 and the next one at 9, which gives
    // "//srv/pub". When no further slash follows, find returns npos and the minimum takes the
    // whole path.
    return p.substr(0, std::min(p.find('/', share + 1), p.size()));
}
std::string ExtractFileNameOf(std::string_view n) { return rtl::ExtractFileName(n); }
std::string ExtractFileExtOf(std::string_view n) { return rtl::ExtractFileExt(n); }
std::string ExpandFileNameOf(std::string_view n) { return rtl::ExpandFileName(n); }
std::string ExtractRelativePathOf(std::string_view b, std::string_view d) { return rtl::ExtractRelativePath(b, d); }
std::string FileSearchOf(std::string_view n, std::string_view dirs) { return rtl::FileSearch(n, dirs); }
bool SetCurrentDirOf(std::string_view d) { return rtl::SetCurrentDir(std::string(d)); }
bool CreateDirOf(std::string_view d) { return rtl::CreateDir(std::string(d)); }
bool RemoveDirOf(std::string_view d) { return rtl::RemoveDir(std::string(d)); }

// ---- disks and file dates ------------------------------------------------------

DateResult FileDateToDateTimeOf(int32_t d) { return {rtl::FileDateToDateTime(d)}; }
// Takes a plain double, while the functions that return a date wrap it in DateResult: the distinct
// type is what lets Forward tell a date from an ordinary number.
int32_t DateTimeToFileDateOf(double dt) { return rtl::DateTimeToFileDate(dt); }

// ---- character buffers ------------------------------------------------------------

int32_t StrLen(std::string_view s) { return int32_t(Buffer(s).size()); }
// The end of a text is its terminator, and a text that starts there is empty, whatever the
// argument.
std::string StrEnd(std::string_view) { return {}; }
void CheckBufferSize(int32_t n)
{
    // Both 0 and MaxBlockBytes are allowed. Callers need this check before they turn the number
    // into a size_t or use it to size a string.
    if (n < 0 || n > MaxBlockBytes)
        RaiseRangeError();
}
// Count bytes of Source's buffer moved over Dest's; the text up to the first zero.
std::string StrMove(std::string_view dest, std::string_view source, int32_t count)
{
    CheckBufferSize(count);
    std::string out(dest);
    // The result grows to Count bytes when needed but isn't shortened, so the part of Dest behind
    // the moved bytes stays in place.
    out.resize(std::max(out.size(), size_t(count)), '\0');
    // The source's terminator takes part in the move. With Dest "abcdef" and source "XY", a count
    // of 2 gives "XYcdef", while 3 also moves the zero and gives "XY". Past the terminator the
    // loop fills in zeros instead of reading beyond the source.
    const std::string src = std::string(source) + std::string(1, '\0');
    for (size_t i = 0; i < size_t(count); ++i)
        out[i] = i < src.size() ? src[i] : '\0';
    return Buffer(out);
}
// The destination is not read and comes by value, so the copy reaches the script as the function's
// result and not through the first argument.
std::string StrCopy(std::string_view, std::string_view source) { return Buffer(source); }
// Stands for the end of the copied text, which is empty for the same reason as in StrEnd.
std::string StrECopy(std::string_view, std::string_view) { return {}; }
std::string StrLCopy(std::string_view, std::string_view source, int32_t max)
{
    // A negative maximum counts as 0 and gives an empty text. StrPLCopy is bound to this routine
    // as well.
    return Buffer(source).substr(0, size_t(std::max(max, 0)));
}
std::string StrPCopy(std::string_view, std::string_view source) { return Buffer(source); }
std::string StrCat(std::string_view dest, std::string_view source) { return Buffer(dest) + Buffer(source); }
std::string StrLCat(std::string_view dest, std::string_view source, int32_t max)
{
    const std::string d = Buffer(dest);
    // The maximum limits the total length, not the part added: "abc" and "defg" with 5 leave room
    // for 2 and give "abcde". A Dest already longer than the maximum leaves no room and comes back
    // uncut.
    const int32_t room = std::max(max - int32_t(d.size()), 0);
    return d + Buffer(source).substr(0, size_t(room));
}
std::string StrScan(std::string_view s, char c)
{
    const std::string b = Buffer(s);
    // The result is the rest of the text from the first match on: '/' in "a/b/c" gives "/b/c". An
    // empty result means not found; a search for the zero character also ends there, since the cut
    // text contains none.
    const size_t at = b.find(c);
    return at == std::string::npos ? std::string() : b.substr(at);
}
std::string StrRScan(std::string_view s, char c)
{
    const std::string b = Buffer(s);
    // As StrScan but from the last match: '/' in "a/b/c" gives "/c".
    const size_t at = b.rfind(c);
    return at == std::string::npos ? std::string() : b.substr(at);
}
std::string StrPos(std::string_view s, std::string_view sub)
{
    const std::string b = Buffer(s);
    // An empty search text matches at position 0 and so returns the whole text.
    const size_t at = b.find(Buffer(sub));
    return at == std::string::npos ? std::string() : b.substr(at);
}
std::string StrUpper(std::string_view s) { return rtl::UpperCase(Buffer(s)); }
std::string StrLower(std::string_view s) { return rtl::LowerCase(Buffer(s)); }
std::string StrPas(std::string_view s) { return Buffer(s); }
// A fresh buffer is zero-filled: its text is empty.
std::string StrAlloc(int32_t size)
{
    // The size is checked but nothing is reserved; the returned text grows as needed when the
    // script assigns to it.
    CheckBufferSize(size);
    return {};
}
// Counts the whole string plus its terminator, zeros within it included, so "abc" gives 4. StrLen,
// in contrast, stops at the first zero.
int32_t StrBufSize(std::string_view s) { return int32_t(s.size()) + 1; }
std::string StrNew(std::string_view s) { return Buffer(s); }
// StrNew and StrAlloc return string values and not blocks, so there is nothing to free here.
void StrDispose(std::string_view) {}

// ---- formatting ----------------------------------------------------------------

void Format(Variant& r, TArgs& a) { r = Variant(rtl::Format(ArgText(a, 0), ArgOpenList(a, 1))); }
// The output variable is argument 0, which moves the format to 1 and the list to 2.
void FmtStr(Variant&, TArgs& a) { a.Values[0] = Variant(rtl::Format(ArgText(a, 1), ArgOpenList(a, 2))); }
// The buffer in argument 0 is not read or written; the text comes back as the result.
void StrFmt(Variant& r, TArgs& a) { r = Variant(rtl::Format(ArgText(a, 1), ArgOpenList(a, 2))); }
void StrLFmt(Variant& r, TArgs& a)
{
    // The limit cuts the finished text, so the whole format is still worked through and can still
    // raise an error with a limit of 0.
    const int32_t max = std::max(ArgInt(a, 1), 0);
    r = Variant(rtl::Format(ArgText(a, 2), ArgOpenList(a, 3)).substr(0, size_t(max)));
}
// The format's first FmtLen characters; at most BufLen characters go into Buffer.
void FormatBuf(Variant& r, TArgs& a)
{
    const std::vector<rtl::FormatArg> list = ArgOpenList(a, 4);
    // An overlong list is refused before any formatting, and the script's buffer is left as it
    // was.
    if (list.size() > size_t(MaxArgs))
        RaiseRangeError();
    const int32_t bufLen = std::max(ArgInt(a, 1), 0);
    // The two lengths cut at different stages: FmtLen the format before it is used, BufLen the
    // text after it. With BufLen 4, the format "%d items", FmtLen 2 and the value 12345, the
    // format used is "%d", the buffer gets "1234" and the result is 4.
    const std::string fmt = ArgText(a, 2).substr(0, size_t(std::max(ArgInt(a, 3), 0)));
    const std::string text = rtl::Format(fmt, list).substr(0, size_t(bufLen));
    a.Values[0] = Variant(text);
    // This is the length stored in the variable, not the length the uncut text would have had.
    r = Variant(int32_t(text.size()));
}

// ---- floating point and currency ---------------------------------------------------

std::string FloatToStrOf(double v) { return rtl::FloatToStr(v); }
std::string CurrToStrOf(CurrencyArg v) { return rtl::CurrToStr(v); }
std::string FloatToStrFOf(double v, int32_t format, int32_t precision, int32_t digits)
{
    // The number comes from the script and is clamped before it becomes an enum value, so a format
    // of 9 acts as 4 and a negative one as 0.
    return rtl::FloatToStrF(v, rtl::TFloatFormat(std::clamp(format, 0, 4)), precision, digits);
}
std::string CurrToStrFOf(CurrencyArg v, int32_t format, int32_t digits)
{
    // The same clamp as in FloatToStrF keeps both routines to the same five formats.
    return rtl::CurrToStrF(v, rtl::TFloatFormat(std::clamp(format, 0, 4)), digits);
}
std::string FormatFloatOf(std::string_view f, double v) { return rtl::FormatFloat(f, v); }
std::string FormatCurrOf(std::string_view f, CurrencyArg v) { return rtl::FormatCurr(f, v); }
double StrToFloatOf(std::string_view s) { return rtl::StrToFloat(s); }
CurrencyResult StrToCurrOf(std::string_view s) { return {rtl::StrToCurr(s)}; }

// ---- dates and times ---------------------------------------------------------------

DateResult EncodeDateOf(int32_t y, int32_t m, int32_t d) { return {rtl::EncodeDate(y, m, d)}; }
DateResult EncodeTimeOf(int32_t h, int32_t n, int32_t s, int32_t ms) { return {rtl::EncodeTime(h, n, s, ms)}; }

// A 16-bit part into the low 16 bits of the variable's payload, the
// variable keeping its kind; a variable of no integer kind gets an integer.
void StorePart(Variant& slot, int part)
{
    // The cast keeps the low 16 bits, which are the same bits whichever kind the variable has; the
    // cases below differ in how they put them back.
    const uint16_t low = uint16_t(part);
    switch (slot.Kind()) {
    case varSmallint: slot = Variant::Smallint(int16_t(low)); break;
    case varWord: slot = Variant::Word(low); break;
    // The upper half of an integer survives: 0x00050007 with the part 2024 (0x07E8) becomes
    // 0x000507E8. A variable that held 0 to 65535 before therefore reads as exactly the part.
    case varInteger: slot = Variant(int32_t((uint32_t(slot.Payload()) & 0xFFFF0000u) | low)); break;
    default: slot = Variant(int32_t(low)); break;
    }
}

void DecodeDate(Variant&, TArgs& a)
{
    int y, m, d;
    // The date is decoded completely into locals before the first variable is set. A failure
    // changes no variable, and a script may pass the date's own variable to receive a part.
    rtl::DecodeDate(ArgDouble(a, 0), y, m, d);
    StorePart(a.Values[1], y);
    StorePart(a.Values[2], m);
    StorePart(a.Values[3], d);
}

void DecodeTime(Variant&, TArgs& a)
{
    int h, n, s, ms;
    // Decoded into locals first for the same reason as in DecodeDate; the four parts then go to
    // arguments 1 to 4 in the order hour, minute, second, millisecond.
    rtl::DecodeTime(ArgDouble(a, 0), h, n, s, ms);
    StorePart(a.Values[1], h);
    StorePart(a.Values[2], n);
    StorePart(a.Values[3], s);
    StorePart(a.Values[4], ms);
}

int32_t DayOfWeekOf(double dt) { return rtl::DayOfWeek(dt); }
DateResult DateOf() { return {rtl::Date()}; }
DateResult TimeOf() { return {rtl::Time()}; }
DateResult NowOf() { return {rtl::Now()}; }
DateResult IncMonthOf(double dt, int32_t months) { return {rtl::IncMonth(dt, months)}; }
bool IsLeapYearOf(int32_t y) { return rtl::IsLeapYear(y); }
std::string DateToStrOf(double dt) { return rtl::DateToStr(dt); }
std::string TimeToStrOf(double dt) { return rtl::TimeToStr(dt); }
std::string DateTimeToStrOf(double dt) { return rtl::DateTimeToStr(dt); }
DateResult StrToDateOf(std::string_view s) { return {rtl::StrToDate(s)}; }
DateResult StrToTimeOf(std::string_view s) { return {rtl::StrToTime(s)}; }
DateResult StrToDateTimeOf(std::string_view s) { return {rtl::StrToDateTime(s)}; }
std::string FormatDateTimeOf(std::string_view f, double dt) { return rtl::FormatDateTime(f, dt); }
// The output variable comes first, so the format is argument 1 and the date argument 2.
void DateTimeToString(Variant&, TArgs& a) { a.Values[0] = Variant(rtl::FormatDateTime(ArgText(a, 1), ArgDouble(a, 2))); }

// ---- locale and errors -----------------------------------------------------------

std::string SysErrorMessageOf(int32_t code) { return rtl::SysErrorMessage(code); }
// No locale data here: the default given.
std::string GetLocaleStr(int32_t, int32_t, std::string_view def) { return std::string(def); }
// Follows the same rule as GetLocaleStr: the third argument, the default, is the answer.
void GetLocaleChar(Variant& r, TArgs& a) { r = OneChar(ArgChar(a, 2)); }
// Puts a freshly built set of defaults in place of the runtime's settings, so changes made to them
// earlier are lost.
void GetFormatSettings() { rtl::FormatSettings = rtl::TFormatSettings(); }

// The exception whose handler is running, when the host is inside one.
const rtl::Exception* CurrentException()
{
    // This is null when no handler is running, and rethrowing a null pointer is not allowed, hence
    // the test before the try.
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return nullptr;
    try {
        // An exception_ptr gives no access to its object; throwing it again and catching it by
        // reference is the standard way to learn its type.
        std::rethrow_exception(current);
    } catch (const rtl::Exception& e) {
        // The address is of use just while the outer handler still holds the exception, so a
        // caller must not keep it longer.
        return &e;
    } catch (...) {
        // An exception of a foreign type, such as one from the standard library, is reported as
        // none.
        return nullptr;
    }
}

void ExceptObject(Variant& r, TArgs&)
{
    // The C++ runtime owns an exception in flight, so the object is passed with the owner
    // Interpreter and not with Script as in NewException. Outside a handler the pointer is null.
    ObjectToVariant(const_cast<rtl::Exception*>(CurrentException()), r, rtl::TObjectOwner::Interpreter);
}
// No address is recorded for an exception, so the answer is a null pointer.
void ExceptAddr(Variant& r, TArgs&) { PointerToVariant(0, r); }

std::string ErrorMessageText(const rtl::TObject* obj)
{
    // Null and objects that are not exceptions are accepted: the cast gives null and the text then
    // has no message line.
    const auto* e = dynamic_cast<const rtl::Exception*>(obj);
    const std::string module = rtl::ExtractFileName(rtl::ParamStr(0));
    // An EAbort raised by Abort in a program file named app gives "Exception EAbort in module
    // app." and, on a second line, "Operation aborted". Without an object the word "Exception"
    // takes the place of the class name.
    std::string text = "Exception " + (obj ? obj->ClassName() : std::string("Exception")) + " in module " +
                       module + ".";
    if (e && !e->Message.empty())
        text += "\n" + e->Message;
    return text;
}

void ExceptionErrorMessage(Variant& r, TArgs& a)
{
    const std::string text = ErrorMessageText(VariantToObject(Arg(a, 0)));
    // A negative size counts as 0, since as a size_t it would exceed any text and lift the limit.
    const int32_t size = std::max(ArgInt(a, 3), 0);
    // The smaller of text length and size: 60 characters with a size of 20 give 20.
    r = Variant(int32_t(std::min(text.size(), size_t(size))));
}

void ShowException(Variant&, TArgs& a)
{
    constexpr uint32_t iconStop = 0x10;
    // Shows the same text that ExceptionErrorMessage measures, under the program's file name as
    // the title. An object that is null or no exception still gets a box, because ErrorMessageText
    // accepts it.
    platform::MessageBox(0, ErrorMessageText(VariantToObject(Arg(a, 0))), rtl::ExtractFileName(rtl::ParamStr(0)),
                         iconStop);
}

// Control leaves by a C++ exception, so no script statement after the call runs unless the
// exception is handled.
void Abort() { throw rtl::EAbort("Operation aborted"); }
void OutOfMemoryError() { throw rtl::EOutOfMemory("Out of memory"); }
void Beep() { platform::SystemBeep(); }

// ---- multi-byte characters and delimiters ---------------------------------------

bool Continuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

// 0 single byte, 1 the first byte of a UTF-8 sequence, 2 a following byte.
int32_t ByteTypeAt(std::string_view s, int32_t index)
{
    // The index is 1-based, and a place outside the text counts as a single byte and raises no
    // error.
    if (index < 1 || index > int32_t(s.size()))
        return 0;
    const char c = s[size_t(index - 1)];
    if (Continuation(c))
        return 2;
    // Because the index is 1-based, s[index] is the next byte. A lead byte counts as one just when
    // a following byte really comes after it; at the end of the text or before an ASCII letter it
    // is treated as single. In the bytes 61 C3 A9 the results are 0, 1 and 2.
    if ((uint8_t(c) & 0xC0) == 0xC0 && size_t(index) < s.size() && Continuation(s[size_t(index)]))
        return 1;
    return 0;
}
// The index is 0-based here, hence the added one; the text also ends at its first zero.
int32_t StrByteType(std::string_view s, int32_t index) { return ByteTypeAt(Buffer(s), index + 1); }
// Characters in the first MaxLen bytes.
int32_t ByteToCharLen(std::string_view s, int32_t maxLen)
{
    // The limit is clamped to the text, so the iterator below can't pass its end. A character is
    // counted by its first byte: of 61 C3 A9, a limit of 2 gives 2, although the second character
    // is cut.
    const size_t n = std::min(s.size(), size_t(std::max(maxLen, 0)));
    return int32_t(std::count_if(s.begin(), s.begin() + long(n), [](char c) { return !Continuation(c); }));
}
// Bytes of the first MaxLen characters.
int32_t CharToByteLen(std::string_view s, int32_t maxLen)
{
    // The loop stops at the first byte of the character after the last one wanted. For 61 C3 A9 62
    // and a limit of 2 it stops at index 3, so the answer is 3 bytes; with fewer characters than
    // the limit it is the full size.
    int32_t chars = 0;
    size_t i = 0;
    for (; i < s.size(); ++i)
        if (!Continuation(s[i]) && chars++ == maxLen)
            break;
    // For a limit of zero or less the loop's result is discarded.
    return maxLen <= 0 ? 0 : int32_t(i);
}
// The 1-based character that byte Index belongs to; 0 outside the text.
int32_t ByteToCharIndex(std::string_view s, int32_t index)
{
    if (index < 1 || index > int32_t(s.size()))
        return 0;
    // Counts the characters that start before this byte and adds one if the byte starts one
    // itself. In 61 C3 A9 62, byte 3 gives 2 + 0 = 2 and byte 4 gives 2 + 1 = 3.
    return ByteToCharLen(s, index - 1) + (Continuation(s[size_t(index - 1)]) ? 0 : 1);
}
// The 1-based byte where character Index starts; 0 outside the text.
int32_t CharToByteIndex(std::string_view s, int32_t index)
{
    // The count is raised before it is compared, so an index of 0 or less finds no match and falls
    // through to 0. In 61 C3 A9 62, character 3 starts at byte 4.
    int32_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (!Continuation(s[i]) && ++chars == index)
            return int32_t(i) + 1;
    return 0;
}
bool IsPathDelimiterOf(std::string_view s, int32_t index) { return rtl::IsPathDelimiter(s, index); }
bool IsDelimiterOf(std::string_view delimiters, std::string_view s, int32_t index)
{
    return rtl::IsDelimiter(delimiters, s, index);
}
int32_t LastDelimiterOf(std::string_view delimiters, std::string_view s) { return rtl::LastDelimiter(delimiters, s); }
int32_t AnsiCompareFileName(std::string_view a, std::string_view b) { return Sign(rtl::CompareText(a, b)); }
// The text searched for comes first here, while StrPos takes it second.
int32_t AnsiPos(std::string_view sub, std::string_view s) { return rtl::Pos(sub, s); }

// ---- packages and system errors -------------------------------------------------

// Packages are code from outside: a script never loads one.
int32_t LoadPackage(std::string_view name)
{
    // The return type is there for the function's signature; the call ends with the exception in
    // every case.
    throw rtl::EPackageError("Can't load package " + std::string(name) + ".\nScripts cannot load packages");
}
// Since LoadPackage refuses each call, there is no package a handle could belong to and nothing to
// do.
void UnloadPackage(int32_t) {}
[[noreturn]] void RaiseLastWin32Error()
{
    // errno is copied before anything else runs, because building the message may itself change
    // it.
    const int code = errno;
    // With no error recorded there is no number or system text to show, so a general message is
    // thrown without a code.
    if (code == 0)
        throw rtl::EWin32Error("A call to an OS function failed");
    throw rtl::EWin32Error("System Error.  Code: " + std::to_string(code) + ".\r\n" + rtl::SysErrorMessage(code),
                           code);
}
bool Win32Check(bool ok)
{
    // Passes true through unchanged, so a script can wrap a call in it; false does not return. The
    // error reported is whatever errno holds at that moment.
    if (!ok)
        RaiseLastWin32Error();
    return ok;
}

// A row whose C++ routine gives its parameter count; every kind is 0.
template <auto F>
TRAI2FunctionRow Fwd(const char* name)
{
    // Handler and count both come from F, so they can't disagree when its signature changes. All
    // parameters are passed by value, so a routine that must change a script variable needs Row.
    return {name, Forward<F>, ParamsOf<F>, {}, varEmpty};
}

// The count is written by hand and must match the arguments the handler reads. Kinds may be left
// out when each parameter is passed by value.
TRAI2FunctionRow Row(const char* name, TRAI2GetFunc f, int count, TParamKinds kinds = {})
{
    return {name, f, count, kinds, varEmpty};
}

// Each argument a handler assigns through a.Values[i] or changes as a record needs Ref at the same
// position in its row.
constexpr TVarKind Ref = varByRef;
constexpr TVarKind Val = varEmpty;

// Several names can share one routine: Upper serves UpperCase, AnsiUpperCase and
// AnsiUpperCaseFileName, and StrScan also AnsiStrScan. A change to such a routine changes all its
// names, so look for its other rows first.
const TRAI2FunctionRow Functions[] = {
    // memory and string pointers
    Row("AllocMem", AllocMem, 1),
    Row("NewStr", NewStr, 1),
    Row("DisposeStr", DisposeStr, 1),
    Row("AssignStr", AssignStr, 2, {Ref, Val}),
    Row("AppendStr", AppendStr, 2, {Ref, Val}),
    // case and comparison
    Fwd<Upper>("UpperCase"),
    Fwd<Lower>("LowerCase"),
    Fwd<CompareStrOf>("CompareStr"),
    Row("CompareMem", CompareMem, 3),
    Fwd<CompareTextOf>("CompareText"),
    Fwd<Upper>("AnsiUpperCase"),
    Fwd<Lower>("AnsiLowerCase"),
    Fwd<AnsiCompareStr>("AnsiCompareStr"),
    Fwd<AnsiCompareText>("AnsiCompareText"),
    Fwd<StrComp>("AnsiStrComp"),
    Fwd<StrIComp>("AnsiStrIComp"),
    Fwd<StrLComp>("AnsiStrLComp"),
    Fwd<StrLIComp>("AnsiStrLIComp"),
    Fwd<StrLower>("AnsiStrLower"),
    Fwd<StrUpper>("AnsiStrUpper"),
    Fwd<AnsiLastChar>("AnsiLastChar"),
    Fwd<AnsiStrLastChar>("AnsiStrLastChar"),
    // trimming and quoting
    Fwd<TrimOf>("Trim"),
    Fwd<TrimLeftOf>("TrimLeft"),
    Fwd<TrimRightOf>("TrimRight"),
    Fwd<QuotedStrOf>("QuotedStr"),
    Fwd<AnsiQuotedStrOf>("AnsiQuotedStr"),
    Row("AnsiExtractQuotedStr", AnsiExtractQuotedStr, 2, {Ref, Val}),
    Fwd<AdjustLineBreaksOf>("AdjustLineBreaks"),
    Fwd<IsValidIdentOf>("IsValidIdent"),
    // numbers as text
    Fwd<IntToStrOf>("IntToStr"),
    Fwd<IntToHexOf>("IntToHex"),
    Fwd<StrToIntOf>("StrToInt"),
    Fwd<StrToIntDefOf>("StrToIntDef"),
    Fwd<LoadStr>("LoadStr"),
    // file handles
    Fwd<FileOpenOf>("FileOpen"),
    Fwd<FileCreateOf>("FileCreate"),
    Row("FileRead", FileRead, 3, {Val, Ref, Val}),
    Row("FileWrite", FileWrite, 3),
    Fwd<FileSeekOf>("FileSeek"),
    Fwd<FileCloseOf>("FileClose"),
    Fwd<FileAgeOf>("FileAge"),
    Fwd<FileExistsOf>("FileExists"),
    Fwd<FileGetDateOf>("FileGetDate"),
    Fwd<FileSetDateOf>("FileSetDate"),
    Fwd<FileGetAttrOf>("FileGetAttr"),
    Fwd<FileSetAttrOf>("FileSetAttr"),
    // searching
    Row("FindFirst", FindFirst, 3, {Val, Val, Ref}),
    Row("FindNext", FindNext, 1, {Ref}),
    Row("FindClose", FindClose, 1, {Ref}),
    // file names and folders
    Fwd<DeleteFileOf>("DeleteFile"),
    Fwd<RenameFileOf>("RenameFile"),
    Fwd<ChangeFileExtOf>("ChangeFileExt"),
    Fwd<ExtractFilePathOf>("ExtractFilePath"),
    Fwd<ExtractFileDirOf>("ExtractFileDir"),
    Fwd<ExtractFileDrive>("ExtractFileDrive"),
    Fwd<ExtractFileNameOf>("ExtractFileName"),
    Fwd<ExtractFileExtOf>("ExtractFileExt"),
    Fwd<ExpandFileNameOf>("ExpandFileName"),
    Fwd<ExpandFileNameOf>("ExpandUNCFileName"),
    Fwd<ExtractRelativePathOf>("ExtractRelativePath"),
    Fwd<FileSearchOf>("FileSearch"),
    Fwd<rtl::GetCurrentDir>("GetCurrentDir"),
    Fwd<SetCurrentDirOf>("SetCurrentDir"),
    Fwd<CreateDirOf>("CreateDir"),
    Fwd<RemoveDirOf>("RemoveDir"),
    // disks and file dates: whole byte counts, never their low 32 bits
    Fwd<rtl::DiskFree>("DiskFree"),
    Fwd<rtl::DiskSize>("DiskSize"),
    Fwd<FileDateToDateTimeOf>("FileDateToDateTime"),
    Fwd<DateTimeToFileDateOf>("DateTimeToFileDate"),
    // character buffers
    Fwd<StrLen>("StrLen"),
    Fwd<StrEnd>("StrEnd"),
    Fwd<StrMove>("StrMove"),
    Fwd<StrCopy>("StrCopy"),
    Fwd<StrECopy>("StrECopy"),
    Fwd<StrLCopy>("StrLCopy"),
    Fwd<StrPCopy>("StrPCopy"),
    Fwd<StrLCopy>("StrPLCopy"),
    Fwd<StrCat>("StrCat"),
    Fwd<StrLCat>("StrLCat"),
    Fwd<StrComp>("StrComp"),
    Fwd<StrIComp>("StrIComp"),
    Fwd<StrLComp>("StrLComp"),
    Fwd<StrLIComp>("StrLIComp"),
    Fwd<StrScan>("StrScan"),
    Fwd<StrRScan>("StrRScan"),
    Fwd<StrPos>("StrPos"),
    Fwd<StrUpper>("StrUpper"),
    Fwd<StrLower>("StrLower"),
    Fwd<StrPas>("StrPas"),
    Fwd<StrAlloc>("StrAlloc"),
    Fwd<StrBufSize>("StrBufSize"),
    Fwd<StrNew>("StrNew"),
    Fwd<StrDispose>("StrDispose"),
    // formatting
    Row("Format", Format, 2),
    Row("FmtStr", FmtStr, 3, {Ref, Val, Val}),
    Row("StrFmt", StrFmt, 3),
    Row("StrLFmt", StrLFmt, 4),
    Row("FormatBuf", FormatBuf, 5, {Ref, Val, Val, Val, Val}),
    // floating point and currency
    Fwd<FloatToStrOf>("FloatToStr"),
    Fwd<CurrToStrOf>("CurrToStr"),
    Fwd<FloatToStrFOf>("FloatToStrF"),
    Fwd<CurrToStrFOf>("CurrToStrF"),
    Fwd<FormatFloatOf>("FormatFloat"),
    Fwd<FormatCurrOf>("FormatCurr"),
    Fwd<StrToFloatOf>("StrToFloat"),
    Fwd<StrToCurrOf>("StrToCurr"),
    // dates and times
    Fwd<EncodeDateOf>("EncodeDate"),
    Fwd<EncodeTimeOf>("EncodeTime"),
    Row("DecodeDate", DecodeDate, 4, {Val, Ref, Ref, Ref}),
    Row("DecodeTime", DecodeTime, 5, {Val, Ref, Ref, Ref, Ref}),
    Fwd<DayOfWeekOf>("DayOfWeek"),
    Fwd<DateOf>("Date"),
    Fwd<TimeOf>("Time"),
    Fwd<NowOf>("Now"),
    Fwd<IncMonthOf>("IncMonth"),
    Fwd<IsLeapYearOf>("IsLeapYear"),
    Fwd<DateToStrOf>("DateToStr"),
    Fwd<TimeToStrOf>("TimeToStr"),
    Fwd<DateTimeToStrOf>("DateTimeToStr"),
    Fwd<StrToDateOf>("StrToDate"),
    Fwd<StrToTimeOf>("StrToTime"),
    Fwd<StrToDateTimeOf>("StrToDateTime"),
    Fwd<FormatDateTimeOf>("FormatDateTime"),
    Row("DateTimeToString", DateTimeToString, 3, {Ref, Val, Val}),
    // locale and errors
    Fwd<SysErrorMessageOf>("SysErrorMessage"),
    Fwd<GetLocaleStr>("GetLocaleStr"),
    Row("GetLocaleChar", GetLocaleChar, 3),
    Fwd<GetFormatSettings>("GetFormatSettings"),
    Row("ExceptObject", ExceptObject, 0),
    Row("ExceptAddr", ExceptAddr, 0),
    Row("ExceptionErrorMessage", ExceptionErrorMessage, 4),
    Row("ShowException", ShowException, 2),
    Fwd<Abort>("Abort"),
    Fwd<OutOfMemoryError>("OutOfMemoryError"),
    Fwd<Beep>("Beep"),
    // multi-byte characters and delimiters
    Fwd<ByteTypeAt>("ByteType"),
    Fwd<StrByteType>("StrByteType"),
    Fwd<ByteToCharLen>("ByteToCharLen"),
    Fwd<CharToByteLen>("CharToByteLen"),
    Fwd<ByteToCharIndex>("ByteToCharIndex"),
    Fwd<CharToByteIndex>("CharToByteIndex"),
    Fwd<IsPathDelimiterOf>("IsPathDelimiter"),
    Fwd<IsDelimiterOf>("IsDelimiter"),
    Fwd<LastDelimiterOf>("LastDelimiter"),
    Fwd<AnsiCompareFileName>("AnsiCompareFileName"),
    Fwd<Lower>("AnsiLowerCaseFileName"),
    Fwd<Upper>("AnsiUpperCaseFileName"),
    Fwd<AnsiPos>("AnsiPos"),
    Fwd<StrPos>("AnsiStrPos"),
    Fwd<StrRScan>("AnsiStrRScan"),
    Fwd<StrScan>("AnsiStrScan"),
    // packages and system errors
    Fwd<LoadPackage>("LoadPackage"),
    Fwd<UnloadPackage>("UnloadPackage"),
    Fwd<RaiseLastWin32Error>("RaiseLastWin32Error"),
    Fwd<Win32Check>("Win32Check"),
};
// Guards the table against lost or doubled rows; adding a routine means raising this number.
static_assert(std::size(Functions) == 156);

// An open mode and a share mode are combined by adding: fmOpenReadWrite with fmShareDenyWrite is 2
// + 32 = 34. faAnyFile is the sum of the six attributes before it, 1 + 2 + 4 + 8 + 16 + 32 = 63.
const TRAI2ConstantRow Constants[] = {
    {"fmOpenRead", 0},        {"fmOpenWrite", 1},       {"fmOpenReadWrite", 2},  {"fmShareCompat", 0},
    {"fmShareExclusive", 16}, {"fmShareDenyWrite", 32}, {"fmShareDenyRead", 48}, {"fmShareDenyNone", 64},
    {"faReadOnly", 1},        {"faHidden", 2},          {"faSysFile", 4},        {"faVolumeID", 8},
    {"faDirectory", 16},      {"faArchive", 32},        {"faAnyFile", 63},
};
static_assert(std::size(Constants) == 15);

} // namespace

void RegisterSysUtilsBindings(TRAI2Adapter& adapter)
{
    // The base class is declared together with its members; the loop after it adds the other
    // exception classes by name.
    adapter.DeclareClass(Unit, rtl::Exception::StaticClass(), "Exception");
    adapter.DeclareMethods(rtl::Exception::StaticClass(), ExceptionMembers);
    for (const ClassRow& c : ExceptionClasses)
        adapter.DeclareClass(Unit, c.Class, c.Name);
    // Routines of text and numbers alone: no name changes in their calls.
    for (TRAI2GetFunc f :
         {&Forward<Upper>, &Forward<Lower>, &Forward<CompareStrOf>, &Forward<CompareTextOf>, &Forward<AnsiCompareStr>,
          &Forward<AnsiCompareText>, &Forward<TrimOf>, &Forward<TrimLeftOf>, &Forward<TrimRightOf>,
          &Forward<QuotedStrOf>, &Forward<IsValidIdentOf>, &Forward<IntToStrOf>, &Forward<IntToHexOf>,
          &Forward<StrToIntOf>, &Forward<StrToIntDefOf>, &Forward<FloatToStrOf>, &Forward<StrToFloatOf>})
        MarkContained(f);
    // The marks above go by function pointer and not by script name, so marking Forward<Upper>
    // covers each row that uses it. Before adding a routine there, check that it reads no
    // variable, file or other outside state by name.
    adapter.DeclareFunctions(Unit, Functions);
    adapter.DeclareConstants(Unit, Constants);
    // Offsets come from the structure itself, so moving a member needs no change here, but the
    // kind in each row must be kept in step with the member's type by hand.
    const TRAI2RecField searchRec[] = {
        MakeRecordField("Time", offsetof(TSearchRecBlock, Time), varInteger),
        MakeRecordField("Size", offsetof(TSearchRecBlock, Size), varInteger),
        MakeRecordField("Attr", offsetof(TSearchRecBlock, Attr), varInteger),
        MakeRecordField("Name", offsetof(TSearchRecBlock, Name), varString),
        MakeRecordField("ExcludeAttr", offsetof(TSearchRecBlock, ExcludeAttr), varInteger),
        MakeRecordField("FindHandle", offsetof(TSearchRecBlock, FindHandle), varInteger),
    };
    // The name must stay the same as the one SearchRecOf asks for, since FindFirst, FindNext and
    // FindClose get at their record through it.
    DeclareBlockRecord<TSearchRecBlock>(adapter, Unit, "TSearchRec", searchRec);
}
