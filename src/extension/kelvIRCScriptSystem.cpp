/*
 * Gives scripts access to the registry store, files, clipboard, programs, plug-in checks and the
 * client's own windows. Registry functions do their work inside OnRegistry, which opens the store
 * for one call and turns its exceptions into a plain false; the Call variants unpack script
 * arguments for them. Windows are passed to scripts as numbers: WindowHandleOf registers a window
 * and WindowOfHandle finds it again, so the message functions hold no pointer from an earlier
 * call. Closing a window, and whatever PostMessage changes, is put off until the running event is
 * over.
 */
#include "extension/kelvIRCScriptSystem.h"

#include <QClipboard>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

#include <cstdio>
#include <algorithm>
#include <charconv>

#include "core/DdeSounds.h"
#include "core/IRCCommands.h"
#include "extension/ExtensionHosts.h"
#include "extension/kelvIRCScript.h"
#include "extension/kelvPluginEngine.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "script/RAI2Bind.h"
#include "ui/FtmIRCSource.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"
#include "utils/Version.h"

namespace kelvscript {

namespace {

// GetPCName and GetUser cut longer names to these lengths, counted in bytes, rather than refuse
// them.
constexpr size_t MaxPCName = 17;
constexpr size_t MaxUserName = 260;

std::string WithoutSlash(std::string path)
{
    // "/a//" becomes "/a", but a lone "/" is kept, since without it the root folder would turn
    // into an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Runs Work on a registry opened at Root; false when Root is no root or the
// store raises.
template <class F>
bool OnRegistry(const Variant& root, F&& work)
{
    // Converted before the try block, so the range error for a fraction or an out-of-range number
    // reaches the script; only exceptions raised further down become false.
    const rtl::HKEY key = RegistryRoot(root);
    try {
        rtl::TRegistry reg;
        reg.SetRootKey(key);
        return work(reg);
    } catch (const rtl::Exception&) {
        return false;
    }
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", hex digits of either case.
bool ParseGuid(std::string_view text, KvGuid& guid)
{
    static constexpr std::string_view Shape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    // The length is checked first, which keeps the indexing below inside text.
    if (text.size() != Shape.size())
        return false;
    uint8_t bytes[16] = {};
    size_t n = 0;
    for (size_t i = 0; i < Shape.size(); ++i) {
        // Braces and hyphens must stand exactly where Shape has them. The digit groups all have an
        // even length, so a pair never straddles a hyphen.
        if (Shape[i] != 'X') {
            if (text[i] != Shape[i])
                return false;
            continue;
        }
        // Two digits make a byte.
        const char* first = text.data() + i;
        // The end is compared too, because "4g" parses without error but stops after one digit.
        // The 32 digits fill bytes exactly.
        const auto [end, error] = std::from_chars(first, first + 2, bytes[n++], 16);
        if (error != std::errc() || end != first + 2)
            return false;
        // Steps over the second digit of the pair; the loop's own step passes the first.
        ++i;
    }
    // Put together by shifts, so the value does not depend on the machine's byte order: "00112233"
    // gives 0x00112233. The last eight bytes keep the order of the text.
    guid.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    guid.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    guid.Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::copy(bytes + 8, bytes + 16, guid.Data4);
    return true;
}

} // namespace

// ---- registry ------------------------------------------------------------------

int32_t CreateNewKey(const Variant& Root, const std::string& Key)
{
    // The true makes a missing key. The bool from OnRegistry becomes the 1 or 0 the script sees,
    // as in the other writing and deleting functions.
    return OnRegistry(Root, [&](rtl::TRegistry& r) { return r.OpenKey(Key, true); });
}

int32_t SetKeyValue(const Variant& Root, const std::string& Key, const std::string& Name, const std::string& Value)
{
    return OnRegistry(Root, [&](rtl::TRegistry& r) {
        if (!r.OpenKey(Key, true))
            return false;
        r.WriteString(Name, Value);
        return true;
    });
}

int32_t SetBinaryKeyValue(const Variant& Root, const std::string& Key, const std::string& Name,
                          const std::string& Data, int32_t Size)
{
    // Must come before the cast below: -1 as size_t is the largest value, and the minimum would
    // then choose all of Data.
    if (Size < 0)
        return 0;
    // With 4 bytes of Data, a Size of 10 writes 4 and a Size of 2 writes 2.
    const int count = int(std::min<size_t>(size_t(Size), Data.size()));
    return OnRegistry(Root, [&](rtl::TRegistry& r) {
        if (!r.OpenKey(Key, true))
            return false;
        r.WriteBinaryData(Name, Data.data(), count);
        return true;
    });
}

std::string QueryValue(const Variant& Root, const std::string& Key, const std::string& Name,
                       const std::string& Default)
{
    // Starts as Default and is replaced only after a successful read. If ReadString raises, the
    // assignment is never reached, so the outcome of OnRegistry need not be looked at.
    std::string value = Default;
    OnRegistry(Root, [&](rtl::TRegistry& r) {
        if (r.OpenKey(Key, true) && r.ValueExists(Name))
            value = r.ReadString(Name);
        return true;
    });
    return value;
}

int32_t DelValue(const Variant& Root, const std::string& Key, const std::string& Name)
{
    // The false keeps a missing key from being made just to delete a value in it; the result is
    // then 0.
    return OnRegistry(Root, [&](rtl::TRegistry& r) { return r.OpenKey(Key, false) && r.DeleteValue(Name); });
}

int32_t DelKey(const Variant& Root, const std::string& Key)
{
    return OnRegistry(Root, [&](rtl::TRegistry& r) { return r.DeleteKey(Key); });
}

using bind::Arg;
using bind::ArgInt;
using bind::ArgText;

// The root is passed on as an untyped value because roots of 2^31 and more do not fit an int32_t.
// Result is set only once the call returns, so an error raised on the way leaves it as it was.
void CreateNewKeyCall(Variant& Result, TArgs& Args) { Result = Variant(CreateNewKey(Arg(Args, 0), ArgText(Args, 1))); }
void SetKeyValueCall(Variant& Result, TArgs& Args)
{
    Result = Variant(SetKeyValue(Arg(Args, 0), ArgText(Args, 1), ArgText(Args, 2), ArgText(Args, 3)));
}
void SetBinaryKeyValueCall(Variant& Result, TArgs& Args)
{
    Result = Variant(
        SetBinaryKeyValue(Arg(Args, 0), ArgText(Args, 1), ArgText(Args, 2), ArgText(Args, 3), ArgInt(Args, 4)));
}
void QueryValueCall(Variant& Result, TArgs& Args)
{
    Result = Variant(QueryValue(Arg(Args, 0), ArgText(Args, 1), ArgText(Args, 2), ArgText(Args, 3)));
}
void DelValueCall(Variant& Result, TArgs& Args)
{
    Result = Variant(DelValue(Arg(Args, 0), ArgText(Args, 1), ArgText(Args, 2)));
}
void DelKeyCall(Variant& Result, TArgs& Args) { Result = Variant(DelKey(Arg(Args, 0), ArgText(Args, 1))); }

// ---- files and folders ----------------------------------------------------------

int64_t FileSize(const std::string& FileName)
{
    const std::string path = rtl::NormalizePath(FileName);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // stat succeeds without read permission on the file itself, so opening it is what shows that
    // it can be read. The size still comes from stat.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    std::fclose(f);
    return int64_t(st.st_size);
}

bool ForceDirectories(const std::string& Path) { return rtl::ForceDirectories(Path); }

std::string IncludeTrailingBackslash(const std::string& Path)
{
    // Only a backslash counts as present: "a\" is unchanged, "a/" becomes "a/\" and an empty path
    // becomes "\".
    return !Path.empty() && Path.back() == '\\' ? Path : Path + "\\";
}

std::string GetWinDir() { return GetWindowsFolder(); }
std::string GetSysDir() { return GetSystemFolder(); }
std::string GetTmpDir() { return GetTempFolder(); }
std::string kelvIRCDir()
{
    // Qt can tell the executable's folder only once an application object exists.
    if (!QCoreApplication::instance())
        return {};
    return WithoutSlash(rtl::FromQString(QCoreApplication::applicationDirPath()));
}
std::string ScriptDir() { return WithoutSlash(ScriptsFolder); }
std::string ProfileDir() { return WithoutSlash(ProfilesFolder); }
std::string PluginDir() { return WithoutSlash(PluginsFolder); }

// ---- the machine and the user ------------------------------------------------------

std::string GetPCName() { return GetComputerNameText().substr(0, MaxPCName); }
std::string GetUser() { return GetUserNameText().substr(0, MaxUserName); }
std::string GetNetUser() { return GetUser(); }
std::string GetLanguage() { return GetUserLanguageName(); }

int32_t GetWinVer() { return 0; }
std::string ShortOS() { return "Unknown"; }
std::string LongOS() { return "Unknown"; }

std::string GetClipText()
{
    // The clipboard belongs to the GUI application. Under a plain QCoreApplication, or none, the
    // cast gives null and the text is empty.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    return rtl::FromQString(QGuiApplication::clipboard()->text());
}

bool SetClipText(const std::string& Text)
{
    if (Text.empty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QGuiApplication::clipboard()->setText(rtl::ToQString(Text));
    return true;
}

// ---- running and playing ------------------------------------------------------------

void Run(const std::string& Target)
{
    std::string t = rtl::Trim(Target);
    // One character at most goes from each end, and the ends need not match: "(prog'" gives
    // "prog", while "('prog')" keeps its inner quotes.
    if (!t.empty() && (t.front() == '\'' || t.front() == '('))
        t.erase(0, 1);
    // Emptiness is tested again because a lone "(" has just been erased; back() on an empty string
    // is undefined.
    if (!t.empty() && (t.back() == '\'' || t.back() == ')'))
        t.pop_back();
    if (!t.empty())
        CmdRun(nullptr, t);
}

void SPlay(const std::string& FileName) { PlayWaveFile(FileName); }

std::string DDE(int32_t Mode, const std::string& Service, const std::string& Topic, const std::string& Item,
                const std::string& Data)
{
    std::string result;
    DdeConversation(Mode, Service, Topic, Item, Data, result);
    return result;
}

// ---- the client -------------------------------------------------------------------

std::string GetMajorVersion() { return GetVersionMajor(); }
std::string GetMinorVersion() { return GetVersionMinor(); }
std::string GetReleaseVersion() { return GetVersionRelease(); }
std::string GetBuildVersion() { return GetVersionBuild(); }

bool HasPlugin(const std::string& FileName)
{
    TKelvPluginEngine* engine = ExtensionHosts() ? ExtensionHosts()->PluginEngine() : nullptr;
    return engine && engine->HasPluginFile(FileName);
}

bool HasPluginByGUID(const std::string& GUID)
{
    KvGuid guid{};
    // Checked before the engine is looked up, so malformed text raises the error even when no
    // plug-in engine exists.
    if (!ParseGuid(GUID, guid))
        throw rtl::EConvertError("'" + GUID + "' is not a valid GUID value");
    TKelvPluginEngine* engine = ExtensionHosts() ? ExtensionHosts()->PluginEngine() : nullptr;
    return engine && engine->HasPluginGUID(guid);
}

// Leaves by exception, so control never returns to the caller and the frames in between are
// unwound.
void Halt() { throw rtl::EAbort("Operation aborted"); }

// ---- the client's own windows ----------------------------------------------------

namespace {

constexpr int32_t WM_SETTEXT = 0x000C;
constexpr int32_t WM_GETTEXTLENGTH = 0x000E;
constexpr int32_t WM_CLOSE = 0x0010;
constexpr int MaxCaption = 259;

// Gate for both SendMessage and PostMessage. A number added here needs its own branch in each:
// SendMessage's default branch closes the window, and PostMessage would answer true without doing
// anything.
bool Honoured(int32_t Msg) { return Msg == WM_SETTEXT || Msg == WM_GETTEXTLENGTH || Msg == WM_CLOSE; }

bool SameText(const QString& a, const std::string& b)
{
    return a.compare(rtl::ToQString(b), Qt::CaseInsensitive) == 0;
}

} // namespace

int32_t WindowHandleOf(const QWidget* Window)
{
    // A cross-cast from the widget to the rtl::TObject it may also derive from. Plain Qt widgets
    // and a null Window give null, hence handle 0.
    auto* object = dynamic_cast<const rtl::TObject*>(Window);
    return object ? rtl::RegisterObject(const_cast<rtl::TObject*>(object)) : 0;
}

QWidget* WindowOfHandle(int32_t Handle)
{
    // Ids can belong to live objects that are not widgets; the cast turns those into null, as it
    // does an id that is not found.
    return Handle > 0 ? dynamic_cast<QWidget*>(rtl::FindObject(Handle)) : nullptr;
}

int32_t SendMessage(int32_t Wnd, int32_t Msg, int32_t, const Variant& LParam)
{
    QWidget* window = WindowOfHandle(Wnd);
    if (!window || !Honoured(Msg))
        return 0;
    switch (Msg) {
    case WM_SETTEXT:
        window->setWindowTitle(rtl::ToQString(VarToString(LParam)));
        return 1;
    case WM_GETTEXTLENGTH:
        // Counts UTF-16 units of the whole caption, so a 300-unit caption gives 300 although
        // GetWindowText returns at most 259.
        return int32_t(window->windowTitle().size());
    default:
        // Closing at once could free the window whose event runs the script.
        PostClose(window);
        return 0;
    }
}

bool PostMessage(int32_t Wnd, int32_t Msg, int32_t, const Variant& LParam)
{
    QWidget* window = WindowOfHandle(Wnd);
    if (!window || !Honoured(Msg))
        return false;
    // WM_GETTEXTLENGTH takes neither branch: a posted message has no way to return a length, so it
    // is merely accepted with true.
    if (Msg == WM_CLOSE) {
        PostClose(window);
    } else if (Msg == WM_SETTEXT) {
        // The caption is converted now because the LParam reference may no longer be valid when
        // the timer fires. With window as the context, the call is dropped if the window is
        // destroyed first.
        QTimer::singleShot(0, window, [target = QPointer<QWidget>(window), caption = rtl::ToQString(VarToString(LParam))] {
            if (target)
                target->setWindowTitle(caption);
        });
    }
    return true;
}

int32_t FindWindow(const std::string& ClassName, const std::string& WindowName)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Windows that are not an rtl::TObject are passed over, since WindowHandleOf could give no
        // handle for them. The class name is the one in Qt's meta-object.
        if (!dynamic_cast<rtl::TObject*>(window) || !SameText(QString::fromLatin1(window->metaObject()->className()), ClassName))
            continue;
        // With several matches, the first one in Qt's list is returned.
        if (WindowName.empty() || SameText(window->windowTitle(), WindowName))
            return WindowHandleOf(window);
    }
    return 0;
}

std::string GetWindowText(int32_t Wnd)
{
    QWidget* window = WindowOfHandle(Wnd);
    return window ? rtl::FromQString(window->windowTitle().left(MaxCaption)) : std::string();
}

} // namespace kelvscript
