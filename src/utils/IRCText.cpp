/*
 * Turns colour texts and colour values into the control codes that carry them in IRC lines, and
 * holds independent helpers for trimming, splitting, file sizes and error texts. A colour text is
 * tried as a palette number first and as RRGGBB only after that, while a TColor is looked up in
 * IRCPalette and written as 24-bit digits when it is not there. The functions that choose a
 * leading control character rest on those two look-ups, PaletteNumberOf and PaletteIndexOf. No
 * state is kept between calls; results are returned or written to reference parameters, and
 * EchoCommandUsage hands its line to the output routing.
 */
#include "utils/IRCText.h"

#include <fnmatch.h>

#include <filesystem>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"
#include "utils/Output.h"

using namespace rtl;

// The position is the colour number sent in the text, so entries must not be reordered. All
// sixteen values differ, which lets PaletteIndexOf turn each one back into its own number.
const TColor IRCPalette[16] = {
    platform::RGB(0xFF, 0xFF, 0xFF), platform::RGB(0x00, 0x00, 0x00),
    platform::RGB(0x00, 0x00, 0x80), platform::RGB(0x00, 0x80, 0x00),
    platform::RGB(0xFF, 0x00, 0x00), platform::RGB(0x80, 0x00, 0x00),
    platform::RGB(0x80, 0x00, 0x80), platform::RGB(0xFF, 0x80, 0x00),
    platform::RGB(0xFF, 0xFF, 0x00), platform::RGB(0x00, 0xFF, 0x00),
    platform::RGB(0x00, 0x80, 0x80), platform::RGB(0x00, 0xFF, 0xFF),
    platform::RGB(0x00, 0x00, 0xFF), platform::RGB(0xFF, 0x00, 0xFF),
    platform::RGB(0x80, 0x80, 0x80), platform::RGB(0xC0, 0xC0, 0xC0),
};

namespace {

// The palette number a colour text names, or -1.
int PaletteNumberOf(std::string_view colorText)
{
    int32_t n;
    // An all-digit RRGGBB such as "123456" also parses as a number, but lies outside 0..15 and
    // gives -1, so ColorSpecToColor goes on to read it as hex.
    if (TryStrToInt(colorText, n) && n >= 0 && n <= 15)
        return n;
    return -1;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

int HexToInt(std::string_view s)
{
    // Unsigned arithmetic makes long input wrap instead of overflowing a signed int: past eight
    // digits only the low 32 bits remain. "1F" gives 1 * 16 + 15 = 31, and an empty text gives 0.
    uint32_t value = 0;
    for (char c : s) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
        value = value * 16 + uint32_t(digit);
    }
    return int(value);
}

TColor ColorSpecToColor(std::string_view colorText)
{
    const int index = PaletteNumberOf(colorText);
    if (index >= 0)
        return IRCPalette[index];
    if (!colorText.empty() && colorText[0] == '#')
        colorText.remove_prefix(1);
    if (colorText.size() < 6)
        return platform::clWindowText;
    // Checking the digits here keeps HexToInt from raising on a bad colour text. Characters after
    // the sixth are ignored.
    for (size_t i = 0; i < 6; ++i)
        if (!IsHexDigit(colorText[i]))
            return platform::clWindowText;
    // The pairs are reversed because TColor holds red in the lowest byte: "FF8000" becomes
    // "0080FF", read as 0x0080FF. UpperCase is needed since HexToInt refuses lower-case digits.
    const std::string bgr = UpperCase(std::string(colorText.substr(4, 2)) + std::string(colorText.substr(2, 2)) +
                                      std::string(colorText.substr(0, 2)));
    return HexToInt(bgr);
}

void MakeColorCode(std::string_view colorText, std::string& code)
{
    char c;
    ColorCodeCharForSpec(colorText, c);
    code = std::string(1, c) + std::string(colorText);
}

void ColorCodeCharForSpec(std::string_view colorText, char& c)
{
    c = PaletteNumberOf(colorText) >= 0 ? kColorCode : kRGBColorCode;
}

int PaletteIndexOf(TColor color)
{
    // The comparison is exact, so a colour close to a palette entry gives -1.
    for (int i = 0; i < 16; ++i)
        if (IRCPalette[i] == color)
            return i;
    return -1;
}

void ColorToCode(TColor color, std::string& code)
{
    // The look-up takes the colour as given, before ColorToRGB. A value that equals a palette
    // colour only after that conversion therefore still gets the 24-bit form, and ColorCodeCharFor
    // decides the same way.
    const int index = PaletteIndexOf(color);
    if (index >= 0) {
        code = std::string(1, kColorCode) + IntToStr(index);
        return;
    }
    const TColor rgb = platform::ColorToRGB(color);
    // Each component is padded to two digits, so the text after the code is six characters long:
    // red 0x12, green 0x34, blue 0x56 gives "123456".
    code = std::string(1, kRGBColorCode) +
           Format("%.2x%.2x%.2x", {int(platform::GetRValue(rgb)), int(platform::GetGValue(rgb)),
                                   int(platform::GetBValue(rgb))});
}

void ColorCodeCharFor(TColor color, char& c)
{
    c = PaletteIndexOf(color) >= 0 ? kColorCode : kRGBColorCode;
}

void TrimNonPrintable(std::string_view s, std::string& result)
{
    // The byte is taken as unsigned because bytes from 128 up would be negative in a signed char
    // and would be trimmed as if they were control characters.
    auto kept = [](unsigned char c) {
        return c == 2 || c == 3 || c == 4 || c == 15 || c == 29 || c == 31 || c >= 33;
    };
    size_t first = 0;
    while (first < s.size() && !kept(static_cast<unsigned char>(s[first])))
        ++first;
    if (first == s.size()) {
        result.clear();
        return;
    }
    size_t end = s.size();
    // The two ends follow different rules: attribute codes are kept at the front but dropped at
    // the back. Space, code 2, "Hi", code 15, space becomes code 2 and "Hi". Stopping at first + 1
    // keeps a text that is a single attribute code.
    while (end > first + 1 && static_cast<unsigned char>(s[end - 1]) < 33)
        --end;
    result.assign(s.substr(first, end - first));
}

int64_t GetFileSizeByName(const std::string& fileName)
{
    namespace fs = std::filesystem;
    // The error_code overloads are used throughout, so a file system failure ends as a size of 0
    // and not as an exception.
    std::error_code ec;
    const std::string path = NormalizePath(fileName);
    if (path.find_first_of("*?") == std::string::npos) {
        // Found without regard to case, as a mask is; a folder has no size.
        fs::path found(path);
        // The exact name wins; the caseless search runs only when that name does not exist.
        if (!fs::exists(found, ec))
            found = FindPathNoCase(path);
        if (!fs::is_regular_file(found, ec))
            return 0;
        const uintmax_t size = fs::file_size(found, ec);
        return ec ? 0 : int64_t(size);
    }
    const std::string dir = ExtractFileDir(path);
    std::string mask = ExtractFileName(path);
    // fnmatch would demand a dot for "*.*", but here the mask stands for every file, with or
    // without an extension.
    if (mask == "*.*")
        mask = "*";
    // Only "*" and "?" are wildcards: a "[" in the mask is itself.
    std::string pattern;
    for (char c : mask) {
        // A one-character set makes fnmatch take the bracket literally: "a[1].txt" becomes
        // "a[[]1].txt".
        if (c == '[')
            pattern += "[[]";
        else
            pattern += c;
    }
    // The listing order is up to the file system, so with several matches the size may come from
    // any of them.
    for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // FNM_NOESCAPE makes a backslash in the mask an ordinary character.
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) != 0)
            continue;
        // A separate error code lets one unreadable entry be passed over; setting ec would end the
        // loop.
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc))
            continue;
        const uintmax_t size = it->file_size(fileEc);
        if (!fileEc)
            return int64_t(size);
    }
    return 0;
}

void SplitQuoted(std::string_view s, char sep, TStringList& list)
{
    // The added separator closes the last field like the others, so the loop needs no tail case.
    // An empty text yields one empty field.
    std::string rest = std::string(s) + sep;
    std::string run;
    bool inRun = false;
    size_t from = 0;
    for (size_t p; (p = rest.find(sep, from)) != std::string::npos; from = p + 1) {
        const std::string field = rest.substr(from, p - from);
        const bool opens = !field.empty() && field.front() == '"';
        const bool closes = !field.empty() && field.back() == '"';
        if (inRun) {
            if (closes) {
                // Pieces of a run are joined with a space whatever sep is. Split at spaces, say
                // "hello big world" now gives three fields: say, hello big world, now.
                list.Add(run + " " + field.substr(0, field.size() - 1));
                inRun = false;
            } else {
                run += " " + field;
            }
        } else if (opens && closes && field.size() >= 2) {
            list.Add(field.substr(1, field.size() - 2));
        } else if (opens) {
            run = field.substr(1);
            inRun = true;
        } else {
            list.Add(field);
        }
    }
}

bool ContainsNoCase(std::string_view s, std::string_view sub)
{
    // An empty Sub is found nowhere (an empty word must not match every text).
    if (sub.empty())
        return false;
    return LowerCase(s).find(LowerCase(sub)) != std::string::npos;
}

void EchoCommandUsage(const std::string& command, const std::string& syntax)
{
    EchoActive(FormatMessageText("* %1%2 %3", {"/", command, syntax}), ltInfo);
}

void SocketErrorText(int code, std::string& text)
{
    struct Entry {
        int Code;
        const char* Text;
    };
    // Codes must be in Winsock numbering. A Unix errno is not translated, so 111 ends in the
    // fallback text.
    static const Entry table[] = {
        {0, "This is not an error"},
        {10004, "Interrupted system call"},
        {10009, "Bad file number"},
        {10013, "Permission denied"},
        {10014, "Bad address"},
        {10022, "Invalid argument"},
        {10024, "Too many open files"},
        {10035, "Operation would block"},
        {10037, "Operation already in progress"},
        {10038, "Socket operation on invalid socket handle"},
        {10039, "Destination address required"},
        {10040, "Message too long"},
        {10041, "Protocol wrong type for socket"},
        {10042, "Protocol not available"},
        {10043, "Protocol not supported"},
        {10044, "Socket type not supported"},
        {10045, "Operation not supported on socket"},
        {10046, "Protocol family not supported"},
        {10047, "Address family not supported by protocol family"},
        {10048, "Address or port already in use"},
        {10049, "No such address"},
        {10050, "Network is down"},
        {10051, "Network is unreachable"},
        {10052, "Network dropped connection on reset"},
        {10053, "Software caused connection abort"},
        {10054, "Connection reset by peer"},
        {10055, "No buffer space available"},
        {10056, "Socket is already connected"},
        {10057, "Socket is not connected"},
        {10058, "Can't send after socket shutdown"},
        {10059, "Too many references: cannot splice"},
        {10060, "Connection timed out"},
        {10061, "Connection refused"},
        {10062, "Too many levels of symbolic links"},
        {10063, "File name too long"},
        {10064, "Host is down"},
        {10065, "No route to host"},
        {10066, "Directory not empty"},
        {10067, "Too many processes"},
        {10068, "Too many users"},
        {10069, "Disc quota exceeded"},
        {10070, "Stale NFS file handle"},
        {10071, "Too many levels of remote in path"},
        {10091, "Network sub-system is unusable"},
        {10092, "Winsock DLL cannot support this application"},
        {10093, "Winsock not initialized"},
        {11001, "Unable to resolve IRC server"},
        {11002, "Non-authoritative host not found"},
        {11003, "Non-recoverable error"},
        {11004, "No Data"},
    };
    for (const Entry& e : table)
        if (e.Code == code) {
            text = e.Text;
            return;
        }
    text = "Undocumented error";
}

void LangStr(int, const std::string& def, std::string& text) { text = def; }

void StripNickPrefix(std::string_view s, std::string& result)
{
    // One character at most is removed: "@+nick" gives "+nick".
    if (!s.empty() && (s[0] == '%' || s[0] == '+' || s[0] == '.' || s[0] == '@'))
        s.remove_prefix(1);
    result.assign(s);
}
