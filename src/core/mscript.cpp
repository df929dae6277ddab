/*
 * Expands "$" words in a text. TMScript::Expand cuts the text with SplitWords, passes each
 * identifier to TIdentifierList::Evaluate together with the result built so far, and appends what
 * comes back. An entry of the list holds either a handler, which computes its value at each use,
 * or a stored text, and the handler wins when there is one. The server pointer may be null, which
 * the built-in handlers allow for. Words is a work list that each Expand overwrites.
 */
#include "core/mscript.h"

#include "core/Identifiers.h"
#include "core/ServerList.h"
#include "core/ServerNetwork.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "rtl/SysUtils.h"

namespace {

void FormatNow(const std::string& Args, const char* DefaultFormat, std::string& Value)
{
    Value = rtl::FormatDateTime(Args.empty() ? std::string(DefaultFormat) : Args, rtl::Now());
}

// The servers file of the running profile (the session's own one when no
// profile is current, as in tests).
std::string ServersFileOf(TServer* Server)
{
    TUserProfile* profile = CurrentProfile();
    if (!profile && Server)
        profile = Server->GetProfile();
    return profile ? profile->ServerListFile() : std::string();
}

} // namespace

// ---- TIdentifierList ----------------------------------------------------------

TIdentifierList::TIdentifierList(TServer* AServer) : Server(AServer)
{
    // Yields a backslash only when the text so far does not end in a delimiter: after "logs" it
    // adds one, after "logs/" nothing. The trim is needed because Expand puts a blank after each
    // word.
    AddHandler("del", [](TServer*, const std::string&, const std::string& soFar, std::string& v) {
        // Paths here take "/" as well as "\".
        const std::string t = rtl::TrimRight(soFar);
        v = !t.empty() && (t.back() == '\\' || t.back() == '/') ? std::string() : std::string("\\");
    });
    AddHandler("date", [](TServer*, const std::string& a, const std::string&, std::string& v) {
        FormatNow(a, "dd-mm-yyyy", v);
    });
    AddHandler("adate", [](TServer*, const std::string& a, const std::string&, std::string& v) {
        FormatNow(a, "mm-dd-yyyy", v);
    });
    AddHandler("network", [](TServer* s, const std::string& a, const std::string&, std::string& v) {
        // The argument comes first, then the session's host, then an empty name when there is no
        // session.
        const std::string host = !a.empty() ? a : s ? s->Host : std::string();
        v = GetServerNetwork(ServersFileOf(s), host);
        if (v.empty())
            v = "Unknown";
    });
    AddHandler("server", [](TServer* s, const std::string&, const std::string&, std::string& v) {
        v = s ? s->Host : std::string();
    });
    AddHandler("me", [](TServer* s, const std::string&, const std::string&, std::string& v) {
        v = s ? s->Nick : std::string();
    });
    // This one and "chan" take their value from the current context, not from the server passed
    // in.
    AddHandler("nick", [](TServer*, const std::string&, const std::string&, std::string& v) {
        GetContextNick(v);
    });
    AddHandler("chan", [](TServer*, const std::string&, const std::string&, std::string& v) {
        GetContextChannel(v);
    });
}

TIdentifier* TIdentifierList::FindIdentifier(const std::string& Name)
{
    for (auto& i : items_)
        if (rtl::SameText(i->Name, Name))
            return i.get();
    return nullptr;
}

TIdentifier* TIdentifierList::GetIdentifier(int Index)
{
    // Checked while still signed; a negative index cast to size_t would become a huge one.
    if (Index < 0 || Index >= Count())
        throw rtl::EListError("List index out of bounds (" + rtl::IntToStr(Index) + ")");
    return items_[size_t(Index)].get();
}

TIdentifier* TIdentifierList::FindOrAdd(const std::string& Name)
{
    TIdentifier* i = FindIdentifier(Name);
    if (!i) {
        // Entries are held by pointer, so a TIdentifier* handed out earlier stays valid when the
        // vector grows.
        items_.push_back(std::make_unique<TIdentifier>());
        i = items_.back().get();
    }
    i->Name = rtl::LowerCase(Name);
    return i;
}

TIdentifier* TIdentifierList::AddHandler(const std::string& Name, TIdentifierHandler Handler)
{
    TIdentifier* i = FindOrAdd(Name);
    i->Handler = std::move(Handler);
    return i;
}

TIdentifier* TIdentifierList::SetValue(const std::string& Name, const std::string& Value)
{
    TIdentifier* i = FindOrAdd(Name);
    // Evaluate asks for the handler first, so one left here would hide the new value.
    i->Handler = nullptr;
    i->Value = Value;
    return i;
}

void TIdentifierList::Evaluate(const std::string& Token, const std::string& TextSoFar,
                               std::string& Value)
{
    std::string name = Token;
    std::string args;
    const size_t open = Token.find('(');
    if (open != std::string::npos) {
        // For "$date(yyyy)" the bracket is at 5 and the size is 11, so 4 characters from 6 are
        // taken: "yyyy". The size test covers "$date(", where the length would wrap below zero.
        name = Token.substr(0, open);
        // Up to the last character, which is the closing ")".
        args = Token.size() > open + 1 ? Token.substr(open + 1, Token.size() - open - 2) : std::string();
    }
    if (!name.empty() && name[0] == '$')
        name.erase(0, 1);
    TIdentifier* i = FindIdentifier(name);
    if (!i) {
        Value = Token;
        return;
    }
    if (i->Handler) {
        // A handler that sets nothing thus yields an empty text. Value must not be the same string
        // as TextSoFar, or the handler would find that one emptied.
        Value.clear();
        i->Handler(Server, args, TextSoFar, Value);
    } else {
        Value = i->Value;
    }
}

// ---- TMScript -----------------------------------------------------------------

TMScript::TMScript(TServer* AServer)
    : Server(AServer), Identifiers(std::make_unique<TIdentifierList>(AServer))
{
}

void TMScript::Expand(const std::string& Text, std::string& Result)
{
    Words.Clear();
    SplitWords(Text, ' ', Words);
    std::string r;
    const int count = Words.Count();
    for (int n = 0; n < count; ++n) {
        const std::string w = Words[n];
        const bool last = n == count - 1;
        // "a $+ b" gives "ab": the blank added after "a" is trimmed, and the continue skips the
        // blank that would follow "$+".
        if (w == "$+") {
            r = rtl::TrimRight(r);
            continue;
        }
        if (IsIdentifier(w)) {
            // A separate string, because Evaluate clears its output before the handler reads r.
            std::string v;
            Identifiers->Evaluate(w, r, v);
            r += v;
        } else {
            r += w;
        }
        // Empty words get their blank too, so two blanks in a row in the text survive.
        if (!last)
            r += ' ';
    }
    Result = r;
}

void TMScript::SetVariable(const std::string& Name, const std::string& Value)
{
    try {
        // Whatever is thrown ends here, and the caller is not told that the variable may not be
        // set.
        Identifiers->SetValue(Name, Value);
    } catch (...) {
    }
}

// ---- SplitWords -----------------------------------------------------------------

void SplitWords(const std::string& Text, char Separator, rtl::TStrings& List)
{
    std::vector<std::string> words;
    // The added separator closes the last word, so an empty text still gives one empty word. List
    // is only added to; the caller clears it.
    const std::string text = Text + Separator;
    size_t from = 0;
    for (size_t at; (at = text.find(Separator, from)) != std::string::npos; from = at + 1)
        words.push_back(text.substr(from, at - from));
    for (size_t i = 0; i < words.size(); ++i) {
        std::string w = words[i];
        const bool opens = !w.empty() && w[0] == '$' && w.find('(') != std::string::npos &&
                           w.find(')') == std::string::npos;
        // "$date(dd mm yyyy) x" is first cut into four words and comes out as "$date(dd mm yyyy)"
        // and "x". The inner loop advances i itself, so the words it takes are not added again.
        if (opens) {
            while (i + 1 < words.size()) {
                const std::string& next = words[++i];
                w += ' ';
                w += next;
                if (next.find(')') != std::string::npos)
                    break;
            }
        }
        List.Add(w);
    }
}
