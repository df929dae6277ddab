// Shortcuts as desktop entries.
#include "utils/ExtFuncs.h"

#include <QFile>
#include <QFileInfo>

#include "rtl/Text.h"

// Escapes one value for a key file line, where a raw line break would end the value and let the
// rest be read as a new entry. A two-line description thus stays one Comment line with "\n"
// written out.
std::string DesktopValue(std::string_view value)
{
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

bool IsProgram(const std::string& path)
{
    // A folder can carry the execute bit too, so isFile is needed. A bare command name is checked
    // against the current folder, not looked up in PATH.
    const QFileInfo info(rtl::ToQString(path));
    return info.isFile() && info.isExecutable();
}

} // namespace

std::string DesktopExecArgument(const std::string& Arg)
{
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string out;
    // An empty argument has to be quoted as well, or it would vanish from the command line.
    if (Arg.find_first_of(reserved) == std::string::npos && !Arg.empty()) {
        out = Arg;
    } else {
        out = "\"";
        for (char c : Arg) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    // The key file's own escapes, then a literal "%".
    std::string stored;
    // Runs after the quoting because a reader undoes these escapes first: a\b is quoted as "a\\b"
    // above and stored as "a\\\\b".
    for (char c : out) {
        if (c == '\\')
            stored += "\\\\";
        else if (c == '%')
            stored += "%%";
        else
            stored += c;
    }
    return stored;
}


void CreateShortcut(const TShortcutRec& rec)
{
    std::string exec = IsProgram(rec.Target) ? DesktopExecArgument(rec.Target)
                                             : "xdg-open " + DesktopExecArgument(rec.Target);
    // Arguments are appended unescaped, so the caller must supply them in Exec form already, for
    // instance built with DesktopExecArgument.
    if (!rec.Arguments.empty())
        exec += " " + rec.Arguments;
    std::string name = rtl::ExtractFileName(rec.LinkFile);
    name = name.substr(0, name.size() - rtl::ExtractFileExt(name).size());
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=" + DesktopValue(name) + "\n";
    if (!rec.Description.empty())
        text += "Comment=" + DesktopValue(rec.Description) + "\n";
    text += "Exec=" + exec + "\n";
    if (!rec.WorkDir.empty())
        text += "Path=" + DesktopValue(rec.WorkDir) + "\n";
    if (!rec.IconPath.empty())
        text += "Icon=" + DesktopValue(rec.IconPath) + "\n";
    text += "Terminal=false\n";

    rtl::ForceDirectories(rtl::ExtractFilePath(rec.LinkFile));
    // Executable by its owner, as launchers must be; a link at LinkFile is
    // replaced, never written through.
    try {
        TFileReplacement file(rec.LinkFile, 0755);
        file.Write(text);
        file.Commit();
    } catch (const rtl::EInOutError&) {
        // Only EInOutError is turned into EShortcutError, and the system's message is dropped.
        throw EShortcutError("Unable to create shortcut");
    }
}
