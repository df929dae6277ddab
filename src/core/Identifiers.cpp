/*
 * Expands dollar names in a template to their current values. Both expanders pass an ordered table
 * of names and value callbacks to one scanner, which runs a callback when it meets that name in
 * the text. The event form reads mostly the global EventIdentifiers, while the context form goes
 * through the Get functions to the installed context. The active session supplies "$me" to both
 * and "$server" to the event form. Since these values live in globals, they must be set before the
 * expand call.
 */
#include "core/Identifiers.h"

#include <functional>
#include <initializer_list>
#include <utility>

#include "core/ServerList.h"
#include "rtl/SysUtils.h"

TIdentifiers EventIdentifiers;

namespace {

IIdentifierContext* g_context = nullptr;

using TValueOf = std::function<std::string()>;
using TSubstitution = std::pair<const char*, TValueOf>;

std::string ActiveHost()
{
    TServer* s = g_context ? g_context->ActiveServer() : nullptr;
    return s ? s->Host : std::string();
}

std::string ActiveNick()
{
    TServer* s = g_context ? g_context->ActiveServer() : nullptr;
    return s ? s->Nick : std::string();
}

bool NameAt(const std::string& Text, size_t At, const char* Name, size_t Len)
{
    // At is inside Text here, so the subtraction cannot wrap.
    return Text.size() - At >= Len && rtl::SameText(std::string_view(Text).substr(At, Len), Name);
}

// One pass: at each "$" the first name (in the given order) written there is
// replaced; inserted values are never looked at again.
std::string Substitute(const std::string& Text, std::initializer_list<TSubstitution> Names)
{
    std::string r;
    r.reserve(Text.size());
    for (size_t i = 0; i < Text.size();) {
        bool replaced = false;
        if (Text[i] == '$') {
            for (const TSubstitution& n : Names) {
                const size_t len = std::char_traits<char>::length(n.first);
                if (NameAt(Text, i, n.first, len)) {
                    // The callback runs once for each occurrence, so "$me $me" asks the context
                    // twice.
                    r += n.second();
                    i += len;
                    replaced = true;
                    break;
                }
            }
        }
        // A "$" that starts no listed name is ordinary text: "$$nick" gives "$" and then the nick.
        if (!replaced)
            r += Text[i++];
    }
    return r;
}

} // namespace

IIdentifierContext* SetIdentifierContext(IIdentifierContext* Context)
{
    // The context is not owned: whoever installs it keeps it alive until it is replaced, and can
    // put the returned one back.
    IIdentifierContext* old = g_context;
    g_context = Context;
    return old;
}

void ExpandEventIdentifiers(const std::string& Text, std::string& Result)
{
    const TIdentifiers& e = EventIdentifiers;
    // The expansion is built in a separate string and assigned at the end, so Text and Result may
    // be the same object.
    Result = Substitute(Text, {{"$nick", [&] { return e.nick; }},
                               {"$address", [&] { return e.address; }},
                               {"$text", [&] { return e.text; }},
                               {"$reason", [&] { return e.reason; }},
                               {"$rrb", [&] { return e.rrb; }},
                               {"$lrb", [&] { return e.lrb; }},
                               {"$server", ActiveHost},
                               {"$chan", [&] { return e.chan; }},
                               {"$me", ActiveNick}});
}

void ExpandContextIdentifiers(const std::string& Text, std::string& Result)
{
    // Turns a getter that fills a reference into a callback that returns its value, the shape the
    // table needs.
    const auto value = [](void (*get)(std::string&)) {
        return [get] {
            std::string v;
            get(v);
            return v;
        };
    };
    Result = Substitute(Text, {{"$nick", value(GetContextNick)},
                               {"$server", value(GetContextServer)},
                               {"$chan", value(GetContextChannel)},
                               {"$me", ActiveNick}});
}

void GetContextNick(std::string& Result) { Result = g_context ? g_context->ScriptUser() : std::string(); }

void GetContextChannel(std::string& Result)
{
    Result = g_context ? g_context->ScriptChan() : std::string();
}

void GetContextServer(std::string& Result)
{
    TServer* s = g_context ? g_context->ScriptServer() : nullptr;
    Result = s ? s->Host : std::string();
}
