// Script unit "Windows": point and rectangle records, the message box and
// the system's MB_ and VK_ numbers.
#include <cstddef>

#include "script/RAI2Bind.h"

using namespace bind;

namespace {

// Gives scripts the Windows point and rectangle types with their helper functions, the message box
// and the named constants. A record travels as a plain block of 32-bit integers: RecordResult
// wraps a block as a script value, and RecordArg reaches the block inside one. The script's field
// names are laid over the same blocks by offset, so fields set by a script and corners set by the
// handlers here are the same memory. RegisterWindowsBindings declares the records first, then the
// functions and corner properties that use them.
constexpr const char* Unit = "Windows";

// The type name passed to RecordResult has to match the one the record is declared under in
// RegisterWindowsBindings, as it does in the other handlers here.
void Point(Variant& r, TArgs& a) { RecordResult("TPoint", TPointBlock{ArgInt(a, 0), ArgInt(a, 1)}, r); }
void Rect(Variant& r, TArgs& a)
{
    RecordResult("TRect", TRectBlock{ArgInt(a, 0), ArgInt(a, 1), ArgInt(a, 2), ArgInt(a, 3)}, r);
}
// Takes a corner and a size where Rect takes two corners: Bounds(10, 20, 30, 40) gives right 40
// and bottom 60.
void Bounds(Variant& r, TArgs& a)
{
    const int32_t left = ArgInt(a, 0), top = ArgInt(a, 1);
    // Right and bottom as the 32-bit sums the system computes.
    const auto add = [](int32_t x, int32_t y) { return int32_t(uint32_t(x) + uint32_t(y)); };
    // The sums are made in unsigned arithmetic because signed overflow is undefined in C++. A left
    // of 2147483647 with a width of 1 thus wraps to a right of -2147483648 and raises nothing.
    RecordResult("TRect", TRectBlock{left, top, add(left, ArgInt(a, 2)), add(top, ArgInt(a, 3))}, r);
}

// The rectangle whose corner is read or written.
TRectBlock& RectOf(const TArgs& a) { return RecordArg<TRectBlock>(a.Obj, "TRect"); }

// The point is built from copies of the two coordinates, so changing it later leaves the rectangle
// as it was; a corner is moved by assigning a whole point, which runs SetTopLeft.
void TopLeft(Variant& r, TArgs& a)
{
    const TRectBlock& rect = RectOf(a);
    RecordResult("TPoint", TPointBlock{rect.Left, rect.Top}, r);
}
// Reads the other two fields in the same way, again as a point separate from the rectangle.
void BottomRight(Variant& r, TArgs& a)
{
    const TRectBlock& rect = RectOf(a);
    RecordResult("TPoint", TPointBlock{rect.Right, rect.Bottom}, r);
}
// Moves one corner and leaves the opposite one, so the size changes: (0, 0, 10, 10) given the
// point (3, 4) becomes (3, 4, 10, 10), now 7 wide and 6 high.
void SetTopLeft(const Variant& v, TArgs& a)
{
    // Copied out by value before the rectangle is fetched, so the writes below cannot alter the
    // point being read.
    const TPointBlock point = RecordArg<TPointBlock>(v, "TPoint");
    // Has to be a reference: the writes must land in the script's own record, and a copy would
    // lose them.
    TRectBlock& rect = RectOf(a);
    rect.Left = point.X;
    rect.Top = point.Y;
}
// The corners are not put in order, so a point left of or above the top left corner leaves a
// rectangle with negative width or height.
void SetBottomRight(const Variant& v, TArgs& a)
{
    const TPointBlock point = RecordArg<TPointBlock>(v, "TPoint");
    TRectBlock& rect = RectOf(a);
    rect.Right = point.X;
    rect.Bottom = point.Y;
}

// The MB_ numbers are made to be combined, one from each group: MB_YESNO, MB_ICONQUESTION and
// MB_DEFBUTTON2 give 0x124, from which MB_TYPEMASK takes back 0x4, MB_ICONMASK 0x20 and MB_DEFMASK
// 0x100. Some names share a number, such as MB_ICONHAND, MB_ICONERROR and MB_ICONSTOP, so a number
// does not lead back to a single name.
const TRAI2ConstantRow Constants[] = {
    {"MB_OK", 0x0},
    {"MB_OKCANCEL", 0x1},
    {"MB_ABORTRETRYIGNORE", 0x2},
    {"MB_YESNOCANCEL", 0x3},
    {"MB_YESNO", 0x4},
    {"MB_RETRYCANCEL", 0x5},
    {"MB_ICONHAND", 0x10},
    {"MB_ICONQUESTION", 0x20},
    {"MB_ICONEXCLAMATION", 0x30},
    {"MB_ICONASTERISK", 0x40},
    {"MB_USERICON", 0x80},
    {"MB_ICONWARNING", 0x30},
    {"MB_ICONERROR", 0x10},
    {"MB_ICONINFORMATION", 0x40},
    {"MB_ICONSTOP", 0x10},
    {"MB_DEFBUTTON1", 0x0},
    {"MB_DEFBUTTON2", 0x100},
    {"MB_DEFBUTTON3", 0x200},
    {"MB_DEFBUTTON4", 0x300},
    {"MB_APPLMODAL", 0x0},
    {"MB_SYSTEMMODAL", 0x1000},
    {"MB_TASKMODAL", 0x2000},
    {"MB_HELP", 0x4000},
    {"MB_NOFOCUS", 0x8000},
    {"MB_SETFOREGROUND", 0x10000},
    {"MB_DEFAULT_DESKTOP_ONLY", 0x20000},
    {"MB_TOPMOST", 0x40000},
    {"MB_RIGHT", 0x80000},
    {"MB_RTLREADING", 0x100000},
    {"MB_SERVICE_NOTIFICATION", 0x200000},
    {"MB_SERVICE_NOTIFICATION_NT3X", 0x40000},
    {"MB_TYPEMASK", 0xF},
    {"MB_ICONMASK", 0xF0},
    {"MB_DEFMASK", 0xF00},
    {"MB_MODEMASK", 0x3000},
    {"MB_MISCMASK", 0xC000},
    {"VK_LBUTTON", 0x01},
    {"VK_RBUTTON", 0x02},
    {"VK_CANCEL", 0x03},
    {"VK_MBUTTON", 0x04},
    {"VK_BACK", 0x08},
    {"VK_TAB", 0x09},
    {"VK_CLEAR", 0x0C},
    {"VK_RETURN", 0x0D},
    {"VK_SHIFT", 0x10},
    {"VK_CONTROL", 0x11},
    {"VK_MENU", 0x12},
    {"VK_PAUSE", 0x13},
    {"VK_CAPITAL", 0x14},
    {"VK_KANA", 0x15},
    {"VK_HANGUL", 0x15},
    {"VK_JUNJA", 0x17},
    {"VK_FINAL", 0x18},
    {"VK_HANJA", 0x19},
    {"VK_KANJI", 0x19},
    {"VK_CONVERT", 0x1C},
    {"VK_NONCONVERT", 0x1D},
    {"VK_ACCEPT", 0x1E},
    {"VK_MODECHANGE", 0x1F},
    {"VK_ESCAPE", 0x1B},
    {"VK_SPACE", 0x20},
    {"VK_PRIOR", 0x21},
    {"VK_NEXT", 0x22},
    {"VK_END", 0x23},
    {"VK_HOME", 0x24},
    {"VK_LEFT", 0x25},
    {"VK_UP", 0x26},
    {"VK_RIGHT", 0x27},
    {"VK_DOWN", 0x28},
    {"VK_SELECT", 0x29},
    {"VK_PRINT", 0x2A},
    {"VK_EXECUTE", 0x2B},
    {"VK_SNAPSHOT", 0x2C},
    {"VK_INSERT", 0x2D},
    {"VK_DELETE", 0x2E},
    {"VK_HELP", 0x2F},
    {"VK_LWIN", 0x5B},
    {"VK_RWIN", 0x5C},
    {"VK_APPS", 0x5D},
    {"VK_NUMPAD0", 0x60},
    {"VK_NUMPAD1", 0x61},
    {"VK_NUMPAD2", 0x62},
    {"VK_NUMPAD3", 0x63},
    {"VK_NUMPAD4", 0x64},
    {"VK_NUMPAD5", 0x65},
    {"VK_NUMPAD6", 0x66},
    {"VK_NUMPAD7", 0x67},
    {"VK_NUMPAD8", 0x68},
    {"VK_NUMPAD9", 0x69},
    {"VK_MULTIPLY", 0x6A},
    {"VK_ADD", 0x6B},
    {"VK_SEPARATOR", 0x6C},
    {"VK_SUBTRACT", 0x6D},
    {"VK_DECIMAL", 0x6E},
    {"VK_DIVIDE", 0x6F},
    {"VK_F1", 0x70},
    {"VK_F2", 0x71},
    {"VK_F3", 0x72},
    {"VK_F4", 0x73},
    {"VK_F5", 0x74},
    {"VK_F6", 0x75},
    {"VK_F7", 0x76},
    {"VK_F8", 0x77},
    {"VK_F9", 0x78},
    {"VK_F10", 0x79},
    {"VK_F11", 0x7A},
    {"VK_F12", 0x7B},
    {"VK_F13", 0x7C},
    {"VK_F14", 0x7D},
    {"VK_F15", 0x7E},
    {"VK_F16", 0x7F},
    {"VK_F17", 0x80},
    {"VK_F18", 0x81},
    {"VK_F19", 0x82},
    {"VK_F20", 0x83},
    {"VK_F21", 0x84},
    {"VK_F22", 0x85},
    {"VK_F23", 0x86},
    {"VK_F24", 0x87},
    {"VK_NUMLOCK", 0x90},
    {"VK_SCROLL", 0x91},
    {"VK_LSHIFT", 0xA0},
    {"VK_RSHIFT", 0xA1},
    {"VK_LCONTROL", 0xA2},
    {"VK_RCONTROL", 0xA3},
    {"VK_LMENU", 0xA4},
    {"VK_RMENU", 0xA5},
    {"VK_PROCESSKEY", 0xE5},
    {"VK_ATTN", 0xF6},
    {"VK_CRSEL", 0xF7},
    {"VK_EXSEL", 0xF8},
    {"VK_EREOF", 0xF9},
    {"VK_PLAY", 0xFA},
    {"VK_ZOOM", 0xFB},
    {"VK_NONAME", 0xFC},
    {"VK_PA1", 0xFD},
    {"VK_OEM_CLEAR", 0xFE},
};
// Stops the build when a row is added or lost without this count being changed along with it.
static_assert(std::size(Constants) == 137);

} // namespace

void RegisterWindowsBindings(TRAI2Adapter& adapter)
{
    adapter.DeclareExternalUnit(Unit);
    // Offsets are taken from the C++ struct itself, so the script's fields follow if its layout
    // changes. The fields are declared as varInteger, so the struct's members have to remain
    // 32-bit integers.
    const TRAI2RecField point[] = {MakeRecordField("X", offsetof(TPointBlock, X), varInteger),
                                   MakeRecordField("Y", offsetof(TPointBlock, Y), varInteger)};
    DeclareBlockRecord<TPointBlock>(adapter, Unit, "TPoint", point);
    adapter.DeclareFunction(Unit, "Point", Point, 2, {varEmpty, varEmpty}, varRecord);
    const TRAI2RecField rect[] = {MakeRecordField("Left", offsetof(TRectBlock, Left), varInteger),
                                  MakeRecordField("Top", offsetof(TRectBlock, Top), varInteger),
                                  MakeRecordField("Right", offsetof(TRectBlock, Right), varInteger),
                                  MakeRecordField("Bottom", offsetof(TRectBlock, Bottom), varInteger)};
    // The name given here is the one RectOf asks for and the one the corner properties below are
    // attached to.
    DeclareBlockRecord<TRectBlock>(adapter, Unit, "TRect", rect);
    adapter.DeclareFunction(Unit, "Rect", Rect, 4, {varEmpty, varEmpty, varEmpty, varEmpty}, varRecord);
    adapter.DeclareFunction(Unit, "Bounds", Bounds, 4, {varEmpty, varEmpty, varEmpty, varEmpty}, varRecord);
    // The getter and setter registered under one name together make a property that scripts can
    // both read and assign.
    adapter.DeclareRecordGetter(Unit, "TRect", "TopLeft", TopLeft, 0, {}, varRecord);
    adapter.DeclareRecordSetter(Unit, "TRect", "TopLeft", SetTopLeft, 0, {});
    adapter.DeclareRecordGetter(Unit, "TRect", "BottomRight", BottomRight, 0, {}, varRecord);
    adapter.DeclareRecordSetter(Unit, "TRect", "BottomRight", SetBottomRight, 0, {});
    // user32's MessageBoxA is our own, showing its box through the service
    // the front installs.
    adapter.DeclareDllFunction(Unit, "MessageBox", 0, "user32.dll", "MessageBoxA", -1, 4,
                               {varInteger, varString, varString, varInteger}, varInteger);
    adapter.DeclareConstants(Unit, Constants);
}
