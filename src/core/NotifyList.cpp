// The notify list: entries, their stored form, the ISON checks and what a
// reply changes.
#include "core/NotifyList.h"

#include <QDeadlineTimer>

#include <algorithm>

#include "core/Channels.h"
#include "core/DdeSounds.h"
#include "core/ExtensionServices.h"
#include "core/IRCFuncs.h"
#include "core/ServerList.h"
#include "rtl/Application.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Timer.h"
#include "utils/ExtFuncs.h"
#include "utils/Output.h"

namespace {

const char* const kSection = "NotifyList";

// Not owned; it may be null or change between calls, so code that pairs calls on the tree takes a
// copy first.
INotifyTree* g_tree = nullptr;
// Counts up before use, so the first entry gets id 1.
uint64_t g_lastId = 0;

// Tree images.
constexpr int kImageOnline = 25;
constexpr int kImageMaskMatched = 64;
constexpr int kImageOffline = 26;

// A nick an ISON line can carry as one word.
bool UsableNick(const std::string& Nick)
{
    // The 6 covers "ISON " (5) and the blank after the nick: a nick of 504 bytes fills a line of
    // exactly 510. A leading ":" would mark the last parameter of an IRC line.
    if (Nick.empty() || Nick[0] == ':' || Nick.size() > TNotifyList::MaxIsonLine - 6)
        return false;
    // Blanks would split the nick in two and CR or LF would end the line. The cast keeps bytes
    // above 127 from counting as negative, so nicks in UTF-8 pass.
    return std::none_of(Nick.begin(), Nick.end(), [](char c) { return uint8_t(c) <= ' '; });
}

// Text split at Sep, keeping empty pieces.
std::vector<std::string> Fields(const std::string& Text, const char* Sep)
{
    rtl::TStringList list;
    SplitText(Text, Sep, list);
    std::vector<std::string> r;
    for (int i = 0; i < list.Count(); ++i)
        r.push_back(list[i]);
    return r;
}

bool Contains(const std::vector<std::string>& Names, const std::string& Nick)
{
    // Empty names are skipped because splitting a reply at blanks can leave empty pieces.
    return std::any_of(Names.begin(), Names.end(),
                       [&](const std::string& n) { return !n.empty() && rtl::SameText(n, Nick); });
}

} // namespace

INotifyTree* SetNotifyTree(INotifyTree* Tree)
{
    INotifyTree* old = g_tree;
    g_tree = Tree;
    return old;
}

INotifyTree* NotifyTree() { return g_tree; }

// ---- TNotify --------------------------------------------------------------------

TNotify::TNotify(TNotifyList* Owner) : Owner(Owner), id_(++g_lastId)
{
    // The list takes ownership with this and later frees the entry with delete, so an entry with
    // an Owner must come from new.
    if (Owner) {
        Server = Owner->Server;
        Owner->items_.push_back(this);
    }
}

TNotify::~TNotify()
{
    if (!Owner)
        return;
    auto& items = Owner->items_;
    // The entry leaves the list before the tree hears of it, so a tree that looks at the list no
    // longer finds it there.
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
    if (INotifyTree* t = g_tree)
        rtl::Application.Guard([&] { t->RemoveEntry(Owner, this); });
}

std::string TNotify::NickPart() const { return NickFromAddress(Entry); }

std::string TNotify::MaskPart() const
{
    const size_t bang = Entry.find('!');
    return bang == std::string::npos ? std::string() : Entry.substr(bang + 1);
}

std::string NotifyValue(const TNotify& Entry)
{
    // The order must stay the one LoadFromFile reads. An entry "bob" with note "friend" and no
    // sounds gives "bob,False,friend,,".
    return Entry.Entry + "," + (Entry.WhoisOnline ? "True" : "False") + "," + Entry.Note + "," +
           Entry.OnlineSound + "," + Entry.OfflineSound;
}

// ---- TNotifyList ----------------------------------------------------------------

TNotifyList::TNotifyList(TServer* Server) : Server(Server)
{
    // The session's node is made before the entries, whose nodes go under it.
    if (INotifyTree* t = g_tree)
        t->AddServerNode(this, Server ? Server->Host : std::string());
    timer_ = std::make_unique<rtl::TTimer>();
    timer_->SetInterval(CheckIntervalMs);
    timer_->OnTimer = [this] { SendIson(); };
    // Counts as a sound just played, so the event sounds stay quiet for the first five seconds of
    // the list.
    LastSoundTick = Now();
}

TNotifyList::~TNotifyList()
{
    // Goes first: a HandleIsonReply or Update still on the stack sees its token expired and leaves
    // without touching the list.
    alive_.reset();
    // The timer callback holds this list, so it must go before the entries do.
    timer_.reset();
    // Entry destructors reach back into items_ and the tree, so they run while the list is whole
    // and its node still exists.
    Clear();
    if (INotifyTree* t = g_tree)
        rtl::Application.Guard([&] { t->RemoveServerNode(this); });
}

uint64_t TNotifyList::Now() const
{
    return Clock ? Clock() : uint64_t(QDeadlineTimer::current().deadline());
}

TNotify* TNotifyList::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw rtl::EListError("List index out of bounds (" + rtl::IntToStr(Index) + ")");
    return items_[size_t(Index)];
}

int TNotifyList::IndexOf(const TNotify* Entry) const
{
    auto it = std::find(items_.begin(), items_.end(), Entry);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

TNotify* TNotifyList::FindById(uint64_t Id) const
{
    for (TNotify* n : items_)
        if (n->Id() == Id)
            return n;
    return nullptr;
}

void TNotifyList::Clear()
{
    while (!items_.empty())
        delete items_.back(); // leaves the list itself
}

// ---- the stored form ----------------------------------------------------------------

void TNotifyList::LoadFromFile(const std::string& Name)
{
    if (Name.empty() || !rtl::FileExists(Name))
        return;
    FileName = Name;
    rtl::TStringList values;
    try {
        rtl::TIniFile ini(Name, true);
        ini.ReadSectionValues(kSection, values);
    } catch (const rtl::Exception&) {
        return; // an unreadable file gives an empty list
    }
    // Loading again (a changed profile) replaces the entries.
    Clear();
    // Open checks and USERHOST questions belong to the entries just freed.
    rounds_.clear();
    PendingUserhost.Clear();
    INotifyTree* t = g_tree;
    if (t)
        t->BeginUpdate(this);
    for (int i = 0; i < values.Count(); ++i) {
        std::vector<std::string> f = Fields(values.ValueFromIndex(i) + ",", ",");
        f.pop_back(); // the piece after the appended ","
        if (f.size() < 4)
            continue; // malformed: Entry, WhoisOnline, Note and OnlineSound at least
        if (f.size() > 5) {
            // A note holding ",": the sounds are the last two fields.
            std::string note = f[2];
            // "bob,True,a,b,c,on.wav,off.wav" has seven fields: k runs over 3 and 4, the note
            // becomes "a,b,c" and the last two stay the sounds.
            for (size_t k = 3; k + 2 < f.size(); ++k)
                note += "," + f[k];
            // The braces copy the strings before f is overwritten, so reading f on the right is
            // fine.
            f = {f[0], f[1], note, f[f.size() - 2], f[f.size() - 1]};
        }
        auto* n = new TNotify(this);
        n->Entry = f[0];
        n->WhoisOnline = TextToBool(f[1], false);
        n->Note = f[2];
        n->OnlineSound = f[3];
        n->OfflineSound = f.size() > 4 ? f[4] : std::string();
        ShowNode(n);
    }
    if (t)
        t->EndUpdate(this);
}

void TNotifyList::WriteSection(rtl::TIniFile& Ini) const
{
    // Without the erase, a list that shrank from five entries to three would leave keys "3" and
    // "4" behind, and they would load again.
    Ini.EraseSection(kSection);
    for (int i = 0; i < Count(); ++i)
        Ini.WriteString(kSection, rtl::IntToStr(i), NotifyValue(*items_[size_t(i)]));
}

void TNotifyList::SaveToFile(const std::string& Name)
{
    if (Name.empty() || !rtl::FileExists(Name))
        return;
    rtl::TIniFile ini(Name, true);
    rtl::TIniBatch batch(ini); // one write for the whole section
    WriteSection(ini);
}

TNotify* TNotifyList::FindNotify(const std::string& Nick) const
{
    // Compares the whole Entry, mask included: "bob" does not find "bob!*@host", so both can be in
    // the list.
    for (TNotify* n : items_)
        if (rtl::SameText(n->Entry, Nick))
            return n;
    return nullptr;
}

bool TNotifyList::AddNotify(const std::string& Nick, const std::string& Note)
{
    if (Nick.empty() || FindNotify(Nick))
        return false;
    try {
        auto* n = new TNotify(this);
        n->Entry = Nick;
        n->Note = Note;
        if (!FileName.empty() && rtl::FileExists(FileName)) {
            rtl::TIniFile ini(FileName, true);
            // The new entry is last, so its index is the next key after those of the entries
            // before it, and the stored ones need no rewriting.
            ini.AppendString(kSection, rtl::IntToStr(IndexOf(n)), NotifyValue(*n));
        }
        ShowNode(n);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TNotifyList::DeleteNotify(const std::string& Nick)
{
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (rtl::SameText((*it)->Entry, Nick)) {
            // The destructor erases the entry from items_, which makes the iterator invalid, so
            // the loop must be left here.
            delete *it;
            Save();
            return;
        }
    }
}

void TNotifyList::ShowNode(TNotify* Entry)
{
    if (INotifyTree* t = g_tree) {
        // MaskMatched counts only while on line; it can still be set from an earlier decision when
        // the entry goes off line.
        const int image = !Entry->Online ? kImageOffline
                          : Entry->MaskMatched ? kImageMaskMatched
                                               : kImageOnline;
        t->ShowEntry(this, Entry, image);
    }
}

// ---- checks -------------------------------------------------------------------------

std::vector<std::string> TNotifyList::IsonLines() const
{
    std::vector<std::string> lines;
    std::vector<std::string> named;
    std::string line;
    int inLine = 0;
    for (const TNotify* n : items_) {
        const std::string nick = n->NickPart();
        // "bob!*@a" and "bob!*@b" share one nick, which is asked once; its reply then judges both
        // entries.
        if (!UsableNick(nick) || Contains(named, nick))
            continue;
        named.push_back(nick);
        // The 1 is the blank after the nick. Sixteen short nicks make two lines, of fifteen and
        // one; the test for an empty line keeps an empty one from being pushed before the first
        // nick.
        if (!line.empty() && (line.size() + nick.size() + 1 > MaxIsonLine || inLine == MaxIsonNicks)) {
            lines.push_back(line);
            line.clear();
            inLine = 0;
        }
        if (line.empty())
            line = "ISON ";
        line += nick + " ";
        ++inLine;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

void TNotifyList::StartChecking()
{
    // Replies to checks of the old connection will not come; left in place, these rounds would
    // hold back the new check and be matched with its replies.
    rounds_.clear();
    SendIson();
}

void TNotifyList::SendIson()
{
    // Set before the early returns, so a call that sends nothing still claims the next reply for
    // the list.
    OwnIson = true;
    if (!Server || !Server->IsLoggedOn())
        return;
    const uint64_t now = Now();
    // Rounds are in the order sent, so the front is the oldest and the loop can stop at the first
    // one younger than 60000 ms.
    while (!rounds_.empty() && now - rounds_.front().SentAt >= 2 * uint64_t(CheckIntervalMs))
        rounds_.pop_front(); // never answered
    if (!rounds_.empty())
        return; // the last check is still being answered
    for (const std::string& line : IsonLines()) {
        Round r;
        r.SentAt = now;
        // Starts after "ISON ". Each nick ends with a blank, the last one too, so "ISON bob amy "
        // gives "bob" and "amy".
        for (size_t from = 5, sp; (sp = line.find(' ', from)) != std::string::npos; from = sp + 1)
            r.Nicks.push_back(line.substr(from, sp - from));
        // Queued in the order sent, since HandleIsonReply takes the front round as the one being
        // answered.
        rounds_.push_back(std::move(r));
        Server->SendLine(line);
    }
}

bool TNotifyList::TakePendingUserhost(const std::string& Nick)
{
    for (int i = PendingUserhost.Count() - 1; i >= 0; --i) {
        if (rtl::SameText(PendingUserhost[i], Nick)) {
            PendingUserhost.Delete(i);
            return true;
        }
    }
    return false;
}

void TNotifyList::HandleIsonReply(TServer* ReplyServer, const std::string& Nicks)
{
    TServer* s = ReplyServer ? ReplyServer : Server;
    // The user's own ISON: the answer is printed and neither entries nor open rounds change.
    if (!OwnIson) {
        const std::string names = rtl::Trim(Nicks);
        if (names.empty())
            EchoActive("* Ison: users not online", ltServer);
        else if (names.find(' ') != std::string::npos)
            EchoActive("* Ison: " + names + " are now online", ltServer);
        else
            EchoActive("* Ison: " + names + " is now online", ltServer);
        return;
    }
    const std::vector<std::string> online = Fields(Nicks, " ");
    // The line this reply answers; without one every entry is judged.
    std::vector<std::string> asked;
    const bool judgeAll = rounds_.empty();
    if (!judgeAll) {
        // Taken out before the pop, which destroys the round.
        asked = std::move(rounds_.front().Nicks);
        rounds_.pop_front();
    }

    std::vector<uint64_t> ids;
    // Update runs scripts that may free entries, so the loop keeps ids, not pointers or iterators.
    // Entries added meanwhile wait for a later reply.
    for (const TNotify* n : items_)
        ids.push_back(n->Id());
    const std::weak_ptr<bool> alive = alive_;
    INotifyTree* t = g_tree;
    if (t)
        t->BeginUpdate(this);
    for (uint64_t id : ids) {
        TNotify* n = FindById(id);
        if (!n)
            continue; // freed by an earlier entry's event
        const std::string nick = n->NickPart();
        if (!judgeAll && !Contains(asked, nick))
            continue;
        const std::string mask = n->MaskPart();
        bool isOn = false;
        if (Contains(online, nick)) {
            if (mask.empty()) {
                isOn = true;
                n->MaskMatched = false;
            } else {
                // The nick is on line, but the mask needs user@host. A known host decides at once;
                // otherwise USERHOST is sent, unless already pending, and the entry counts as off
                // line until a later reply finds the host known.
                TUser* user = s && s->Users ? s->Users->FindUser(nick) : nullptr;
                if (user && !user->Host.empty()) {
                    isOn = MatchMask(user->Host, mask);
                    n->MaskMatched = isOn;
                } else if (s && PendingUserhost.IndexOf(nick) < 0) {
                    PendingUserhost.Add(nick);
                    s->SendLine("userhost " + nick);
                }
            }
        }
        if (!Update(n, isOn))
            return; // the list or its session is gone
    }
    if (alive.expired())
        return;
    // If a script replaced the tree during the loop, the new one had no BeginUpdate and must get
    // no EndUpdate.
    if (t && g_tree == t)
        t->EndUpdate(this);
}

bool TNotifyList::Update(TNotify* Entry, bool Online)
{
    // Only a change has consequences, so a nick that stays on line does not sound, send WHOIS or
    // fire the event at every check.
    if (Entry->Online == Online)
        return true;
    Entry->Online = Online;
    const std::string file = Online ? Entry->OnlineSound : Entry->OfflineSound;
    // The entry's own sound plays whatever the gap; the general one goes through the limit in
    // NotifySound.
    if (!file.empty() && rtl::FileExists(file))
        PlayWaveFile(file);
    else
        NotifySound(Online);
    const std::string nick = Entry->NickPart();
    if (Online && Entry->WhoisOnline && Server)
        Server->SendLine("WHOIS " + nick);
    ShowNode(Entry);

    // The script may free the entry, the list or the session, so what is needed afterwards is
    // taken now: the id to find the entry again and a token for each of the other two.
    const uint64_t id = Entry->Id();
    const std::weak_ptr<bool> alive = alive_;
    const std::weak_ptr<bool> session = Server ? Server->AliveToken() : std::weak_ptr<bool>();
    const uint8_t handled =
        FireScriptEvent("OnNotify", {Server ? Server->Handle() : 0, nick, Entry->Note,
                                     Entry->OnlineSound, Entry->OfflineSound, Online,
                                     Entry->WhoisOnline});
    // The list's token is tested first because Server is a member of the list and must not be read
    // once it is gone.
    if (alive.expired() || (Server && session.expired()))
        return false;
    // A nonzero result means the script has dealt with the event, and the line is not echoed.
    // Otherwise the entry is looked up again, as the script may have deleted it.
    if (!handled)
        if (TNotify* n = FindById(id))
            EchoNotify(n, Online);
    return true;
}

void TNotifyList::NotifySound(bool Online)
{
    const uint64_t now = Now();
    // A second sound exactly 5000 ms after the first is still dropped; at 5001 it plays. Dropped
    // sounds do not move LastSoundTick, so a steady stream cannot silence the list for good.
    if (now - LastSoundTick <= SoundGapMs)
        return;
    LastSoundTick = now;
    PlayEventSound(Server, Online ? "OnNotifyUserOn" : "OnNotifyUserOff");
}

void TNotifyList::EchoNotify(const TNotify* Entry, bool Online)
{
    // The visible pane already shows the change.
    if (g_tree && g_tree->NotifyPaneVisible())
        return;
    const std::string suffix = Entry->Note.empty() ? std::string() : " (" + Entry->Note + ")";
    const std::string mask = Entry->MaskPart();
    // "bob!*@host" with the note "friend" gives "* bob (*@host) is online (friend)"; without mask
    // and note it is "* bob is online".
    const std::string who = mask.empty() ? Entry->Entry : Entry->NickPart() + " (" + mask + ")";
    EchoActive("* " + who + (Online ? " is online" : " is now offline") + suffix, ltInfo);
}
