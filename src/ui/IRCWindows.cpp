/*
 * Keeps a session's chat and DCC windows in step with their tree nodes, switch bar buttons,
 * captions and nick lists. A TWindow is one entry: its constructor puts it into a TWindowlist,
 * Setup indexes its name, fills its form and, once complete, makes node and button, and its
 * destructor takes them down again. The list finds entries by name or nick for the window commands
 * and for TSessionWindows, which turns calls about a session into work on its entries.
 * TWindowServices installs that object along with the output, script and DCC ones, and puts the
 * former ones back when it goes. Work that is put off to the event loop checks that its window or
 * session still lives before touching it.
 */
#include "ui/IRCWindows.h"

#include <QMdiArea>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <unordered_map>

#include "core/Channels.h"
#include "core/DccOffers.h"
#include "core/ExtensionServices.h"
#include "core/IRCFuncs.h"
#include "core/NickRules.h"
#include "core/PostedMessages.h"
#include "core/RateLimit.h"
#include "core/ProfileKeys.h"
#include "core/SendPacer.h"
#include "core/ServerList.h"
#include "core/userprofile.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/ChatWindows.h"
#include "ui/DCCSndDlg.h"
#include "ui/DccWindows.h"
#include "ui/Echoes.h"
#include "ui/FrmChannelListSource.h"
#include "ui/frmLinksSource.h"
#include "ui/FrmListOptionsSource.h"
#include "ui/FrmWinOptionsSource.h"
#include "ui/IRCEdit.h"
#include "ui/KNickList.h"
#include "ui/KelvSwitchbar.h"
#include "ui/MainWindowLink.h"
#include "ui/ScriptContext.h"
#include "ui/ServerControl.h"
#include "ui/SessionWidgets.h"
#include "ui/gconsole.h"
#include "utils/ExtFuncs.h"
#include "utils/Output.h"
#include "utils/Version.h"
#include "vcl/ExtMsgDlg.h"

// Compares by character code, so "Zed" comes before "alpha". Equal texts are before neither, which
// lets PlaceNode leave a node beside its equals alone.
bool NodeBefore(const QTreeWidgetItem* a, const QTreeWidgetItem* b)
{
    return a->text(0).compare(b->text(0), Qt::CaseSensitive) < 0;
}

// Restores the sort order after the text of one node has changed. The siblings must already be in
// order among themselves, since just the two neighbours are compared to see whether a move is
// needed.
void PlaceNode(QTreeWidgetItem* Node)
{
    if (!Node)
        return;
    // Parent and tree are both read while the node is still in place: once taken out it belongs to
    // neither, and they are needed to put it back.
    QTreeWidgetItem* parent = Node->parent();
    QTreeWidget* tree = Node->treeWidget();
    // A node outside any tree and without a parent has no siblings to be sorted among.
    if (!parent && !tree)
        return;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    auto at = [&](int i) { return parent ? parent->child(i) : tree->topLevelItem(i); };
    const int index = parent ? parent->indexOfChild(Node) : tree->indexOfTopLevelItem(Node);
    // With siblings a, c, e, renaming c to d leaves it between a and e, and nothing is touched.
    // Renaming it to f puts e before it, so it has to move.
    if ((index == 0 || !NodeBefore(Node, at(index - 1))) && (index + 1 >= count || !NodeBefore(at(index + 1), Node)))
        return;
    // Taken out and put back: its own and its children's expansion and the
    // current node are kept.
    std::vector<std::pair<QTreeWidgetItem*, bool>> expanded{{Node, Node->isExpanded()}};
    for (int i = 0; i < Node->childCount(); ++i)
        expanded.emplace_back(Node->child(i), Node->child(i)->isExpanded());
    const bool current = tree && tree->currentItem() == Node;
    if (parent)
        parent->takeChild(index);
    else
        tree->takeTopLevelItem(index);
    // The node is out by now, so one sibling fewer is searched than count says.
    const int place = SortedNodePlace(count - 1, at, Node);
    if (parent)
        parent->insertChild(place, Node);
    else
        tree->insertTopLevelItem(place, Node);
    // Expansion is held by the tree view, not by the item, so it can be set again only after the
    // node is back in.
    for (auto& [node, open] : expanded)
        node->setExpanded(open);
    if (current)
        tree->setCurrentItem(Node);
}

namespace {

constexpr int kImgChannels = 7, kImgPrivate = 60, kImgDCCFiles = 38;
constexpr int kImgChannel = 12, kImgQuery = 11, kImgDCCChat = 13;
constexpr int kImgReceiving = 58, kImgSending = 59;

TMainWindowLink* Link() { return MainWindowLink(); }

// Without a session, or with a session that has no profile, the key's default answers, so callers
// may pass a null server.
bool ProfileBool(TServer* server, const TKey<bool>& key)
{
    TUserProfile* profile = server ? server->GetProfile() : nullptr;
    return profile ? profile->ReadKey(key) : ProfileDefault(key);
}

// Makes a node that carries its object and image number in item data. Under a parent it goes to
// its sorted place; without one the caller has to insert it or keep it.
QTreeWidgetItem* MakeNode(QTreeWidgetItem* parent, const std::string& text, const void* data, int image)
{
    auto* node = new QTreeWidgetItem;
    node->setText(0, rtl::ToQString(text));
    node->setData(0, NodeDataRole, QVariant::fromValue(const_cast<void*>(data)));
    node->setData(0, NodeImageRole, image);
    if (parent)
        parent->insertChild(SortedNodePlace(parent->childCount(), [&](int i) { return parent->child(i); }, node),
                            node);
    return node;
}

// The session's own node; made (without a tree) when the session has none.
QTreeWidgetItem* SessionNode(TServer* server)
{
    if (!server->TreeNode) {
        server->TreeNode = FrontObject(MakeNode(nullptr, server->Host, server, -1));
        if (QTreeWidget* tree = Link()->ServerTree())
            tree->insertTopLevelItem(
                SortedNodePlace(tree->topLevelItemCount(), [&](int i) { return tree->topLevelItem(i); },
                                TreeNodeOf(server)),
                TreeNodeOf(server));
    }
    return TreeNodeOf(server);
}

// The channel record of a channel entry, when it is still the session's.
TChannel* LiveChannel(const TWindow* w)
{
    // Compares pointers and does not read the channel, so an entry whose channel has left the
    // session's list gives null instead of a stale record. Code that shows or reads channel data
    // goes through this check first.
    if (!w->Channel || !w->Server || !w->Server->Channels)
        return nullptr;
    TChannelList& list = *w->Server->Channels;
    for (int i = 0; i < list.Count(); ++i)
        if (list[i] == w->Channel)
            return w->Channel;
    return nullptr;
}

// The pieces are kept apart because the plain caption leaves out the separator when there is no
// topic, while the animations show head and separator without it.
struct TCaptionParts {
    std::string Head;  // name, users, modes
    std::string Sep;   // before the topic
    std::string Topic; // without codes
};

// For #chat with 12 users, modes +klnt, limit 50 and key abc, Head is "#chat (12) [+klnt 50 abc]"
// and Sep is ": ". With showKey off the key is dropped and the rest stays. Modes that are empty or
// just "+" give no brackets.
TCaptionParts CaptionParts(const TChannel& c, bool showKey)
{
    TCaptionParts p;
    p.Head = c.Name;
    if (c.Users && c.Users->Count() > 0)
        p.Head += " (" + rtl::IntToStr(c.Users->Count()) + ")";
    if (!c.Modes.empty() && c.Modes != "+") {
        p.Head += " [" + c.Modes;
        // A limit of 0 stands for no limit and is not printed.
        if (c.Limit != 0)
            p.Head += " " + rtl::IntToStr(c.Limit);
        if (!c.Key.empty() && showKey)
            p.Head += " " + c.Key;
        p.Head += "]";
    }
    p.Sep = c.Modes.empty() ? " " : ": ";
    p.Topic = StripControlCodes(c.Topic);
    return p;
}

void SetCaption(TFtmIRC* form, const std::string& caption)
{
    form->setWindowTitle(rtl::ToQString(caption));
}

// State of one running animation, shared by the timer steps. Entry is only compared with the
// form's current entry, not followed, so it may point to an entry that has gone.
struct TCaptionAnimation {
    QPointer<TFtmIRC> Form;
    TWindow* Entry;
    std::vector<std::string> Captions;
    size_t Next;
    int Generation;
    int Interval;
};

// Shows one caption and sets a timer for the next. The timer holds the shared state, so the state
// is freed when the last step has run or the timer goes.
void AnimationStep(const std::shared_ptr<TCaptionAnimation>& a)
{
    TFtmIRC* form = a->Form;
    // The window, its entry or this animation may have ended meanwhile.
    if (!form || form->Window != a->Entry || form->property("captionAnimation").toInt() != a->Generation)
        return;
    // Next is in range: AnimateCaption refuses an empty list, and a further step is set up only
    // while captions are left.
    SetCaption(form, a->Captions[a->Next++]);
    // The form is the timer's context object, so the timer does not fire once the form is
    // destroyed.
    if (a->Next < a->Captions.size())
        QTimer::singleShot(a->Interval, form, [a] { rtl::Application.Guard([&] { AnimationStep(a); }); });
}

// Shows Captions one after another, IntervalMs apart, while the window and
// its entry live; a newer animation of the same window stops this one.
void AnimateCaption(TWindow* window, std::vector<std::string> captions, int intervalMs)
{
    if (!window || !window->Form || captions.empty())
        return;
    TFtmIRC* form = window->Form;
    // A property not yet set reads as 0, so the first animation gets 1. The new number is stored
    // before the first step, and a pending step of an older animation then finds a number other
    // than its own and stops.
    const int generation = form->property("captionAnimation").toInt() + 1;
    form->setProperty("captionAnimation", generation);
    AnimationStep(std::make_shared<TCaptionAnimation>(
        TCaptionAnimation{form, window, std::move(captions), 0, generation, intervalMs}));
}

// Splits UTF-8 text into characters by adding to each first byte up to three continuation bytes
// (10xxxxxx). The bytes 61 C3 A9 give "a" (61) and "é" (C3 A9). A stray continuation byte becomes
// a piece of its own, so no byte is lost and the pieces joined give the text back.
std::vector<std::string> Utf8Chars(const std::string& text)
{
    std::vector<std::string> chars;
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80 && n < 4)
            ++n;
        chars.push_back(text.substr(i, n));
        i += n;
    }
    return chars;
}

} // namespace

// ---- TWindow -------------------------------------------------------------------

TWindow::TWindow(TWindowlist* List) : List(List)
{
    // The entry puts itself into the list, which from then on deletes it. The rising seq_ records
    // the order of making, by which IndexName sorts entries of the same name.
    if (List) {
        List->items_.push_back(this);
        seq_ = List->nextSeq_++;
        Server = List->Server;
    }
}

// Makes the entry, then its form, and links the two both ways. The entry has no name yet: the
// caller sets Name and whatever else the kind needs, and then calls Setup.
template <class Form>
TWindow* TWindow::MakeChatEntry(TWindowlist* list, TWindowKind kind)
{
    auto* w = new TWindow(list); // owned by the list
    w->Kind = kind;
    auto* form = new Form(Link()->FormParent());
    // A channel or query window gets its frame when it first comes up: one
    // made in the background costs the MDI area nothing.
    if (kind == wkChannel || kind == wkQuery)
        form->hide();
    else
        Link()->AdoptForm(form);
    form->SetServer(list ? list->Server : nullptr);
    form->Window = w;
    w->Form = form;
    return w;
}

// The window stays hidden with NeedsShow set until FillNickList has put its members in and brings
// it up.
TWindow* TWindow::CreateChannel(TWindowlist* List)
{
    TWindow* w = MakeChatEntry<TFrmChannel>(List, wkChannel);
    w->NeedsShow = true;
    return w;
}

TWindow* TWindow::CreateQuery(TWindowlist* List) { return MakeChatEntry<TFrmQuery>(List, wkQuery); }

TWindow* TWindow::CreateDCCChat(TWindowlist* List)
{
    return MakeChatEntry<TFrmDCCChat>(List, wkDCCChat);
}

TWindow* TWindow::CreateDCCFile(TWindowlist* List)
{
    auto* w = new TWindow(List); // owned by the list
    w->Kind = wkDCCFile;
    // Direction 1 is a file being received, as the image chosen in Setup shows; other values count
    // as sending.
    w->Direction = 1;
    w->ResumePosition = 0;
    return w;
}

// Undoes what the constructor and Setup have built: node, form, group node, button and the places
// in the index and the list. Deleting an entry is therefore enough to remove it, and the list
// needs no separate call.
TWindow::~TWindow()
{
    // A tree item leaves its parent when deleted. This has to come before the group's children are
    // counted below, or the group would never look empty.
    delete Node;
    Node = nullptr;
    if (Form) {
        TFtmIRC* form = Form;
        Form = nullptr;
        // A form can outlive this entry, by the delayed delete or while parting, so its way back
        // to the entry is cut first.
        form->Window = nullptr;
        // With PartOnDelete set, the form is neither hidden nor deleted by this destructor.
        // Channel is read directly and not through LiveChannel, so it must be null or still valid
        // at this point.
        const bool parting = Kind == wkChannel && Channel && Channel->PartOnDelete;
        if (!parting) {
            // The form outlives neither its entry nor its session.
            form->SetServer(nullptr);
            form->hide();
            // The delete waits for the event loop, so that a handler of the form that is still
            // running can return first.
            form->deleteLater();
        }
    }
    if (Server) {
        // The last entry of a kind takes its group node along. The group is held by reference, so
        // clearing it resets the server's own field and the next entry makes a new group.
        TFrontObject*& group = GroupNode();
        if (QTreeWidgetItem* node = TreeNodeOf(group); node && node->childCount() == 0) {
            delete node;
            group = nullptr;
        }
    }
    if (Button)
        if (TKelvSwitchbar* bar = Link()->Switchbar())
            bar->RemoveButton(this);
    Button = nullptr;
    if (List) {
        // The index holds plain pointers; an entry left in it would be handed out by the Find
        // methods after its death.
        List->UnindexName(this);
        auto& items = List->items_;
        // Most often the newest or the oldest goes: searched from both ends.
        if (!items.empty() && items.back() == this)
            items.pop_back();
        else
            items.erase(std::remove(items.begin(), items.end(), this), items.end());
    }
}

// Gives the server's field itself, so callers can both fill and clear it. Queries and DCC chats
// share the private group. Server must not be null.
TFrontObject*& TWindow::GroupNode() const
{
    switch (Kind) {
    case wkChannel: return Server->ChannelsNode;
    case wkDCCFile: return Server->DCCFilesNode;
    default: return Server->PrivateNode;
    }
}

// Adds only what is lacking, so a second complete Setup of the same entry makes neither a second
// node nor a second button.
void TWindow::AddNodeAndButton(const std::string& Text, int Image, const std::string& KindText, bool Down)
{
    if (!Server)
        return;
    TFrontObject*& group = GroupNode();
    // The group node is made with the first entry of its kind. It carries a null object pointer,
    // which sets it apart from session and entry nodes.
    if (!group) {
        const int groupImage = Kind == wkChannel ? kImgChannels : Kind == wkDCCFile ? kImgDCCFiles : kImgPrivate;
        const char* groupText = Kind == wkChannel ? "Channels" : Kind == wkDCCFile ? "DCC Files" : "Private Chats";
        group = FrontObject(MakeNode(SessionNode(Server), groupText, nullptr, groupImage));
        SessionNode(Server)->setExpanded(true);
    }
    if (!Node)
        Node = MakeNode(TreeNodeOf(group), Text, this, Image);
    TreeNodeOf(group)->setExpanded(true);
    // The button stands for the form where there is one. A DCC file entry made by CreateDCCFile
    // has no Form, so the entry itself is passed in its place.
    if (TKelvSwitchbar* bar = Link()->Switchbar())
        if (!bar->FindButton(this))
            Button = bar->AddButton(Form ? static_cast<void*>(Form.data()) : static_cast<void*>(this), this,
                                    Text, Image, Down, Server->Host, KindText);
}

// Takes an entry through its two stages. A channel gets Setup(false) when it is added, which
// writes the first line, and Setup(true) later, which adds node and button; a query gets
// Setup(true) at once. Name must be set before either call, since the index, the history and the
// captions use it.
void TWindow::Setup(bool Complete)
{
    if (Kind == wkDCCFile) {
        if (FileForm)
            FileForm->setWindowTitle(rtl::ToQString(Nick));
        // Nick and port together name a transfer, so several files from one nick stay apart: Bob
        // on port 5000 becomes "bob|5000". FindDCCFile looks for a key of this form.
        Name = rtl::LowerCase(Nick) + "|" + rtl::IntToStr(Port);
        if (List)
            List->IndexName(this);
        if (Complete) {
            const int image = Direction == 1 ? kImgReceiving : kImgSending;
            AddNodeAndButton(Nick, image, "5", true);
        }
        return;
    }
    // Names are indexed before the form is looked at, so an entry without a form can be found too.
    if (List)
        List->IndexName(this);
    TFtmIRC* form = Form;
    if (!form)
        return;
    const std::string host = Server ? Server->ConnectHost() : std::string(); // as the state file keeps it
    form->Name = Name;
    Link()->LoadCommandHistory(host, Name, form->History);

    switch (Kind) {
    case wkChannel:
        UpdateCaption();
        if (!Complete) {
            const std::string first = ProfileBool(Server, kNewbieMode)
                                          ? "* Welcome to " + Name
                                          : FormatMessageText(SNowTalkingIn, {Name});
            EchoWindow(this, first, ltJoin);
        } else {
            AddNodeAndButton(Name, kImgChannel, "2", true);
        }
        break;
    case wkQuery: {
        // The host is added to the caption only when the session already knows the user; otherwise
        // the nick stands alone.
        const TUser* user = Server ? Server->Users->FindUser(Name) : nullptr;
        SetCaption(form, user && !user->Host.empty() ? Name + " (" + user->Host + ")" : Name);
        Link()->DoLastLines(host, Name, form->Viewer);
        if (Complete) {
            // A query opened in the background gets its button released. That is why
            // FindOrOpenQuery sets the background flag before it calls Setup.
            auto* query = qobject_cast<TFrmQuery*>(form);
            AddNodeAndButton(Name, kImgQuery, "3", !(query && query->Background()));
        }
        break;
    }
    case wkDCCChat:
        // The "@" gives the chat's last lines a name of their own, different from that of a query
        // with the same nick.
        Link()->DoLastLines(host, "@" + Name, form->Viewer);
        if (Complete)
            AddNodeAndButton(Name, kImgDCCChat, "4", true);
        SetCaption(form, "Chat With " + Name);
        break;
    default: break;
    }
    // The member is tested again instead of using the local pointer, because UpdateCaption above
    // runs script handlers that can end the form.
    if (Form)
        Form->ApplySettings();
}

void TWindow::Show()
{
    if (FileForm) {
        FileForm->show();
        FileForm->raise();
        FileForm->activateWindow();
        return;
    }
    if (Form)
        Form->BringUp();
}

// Offers the caption to the scripts first and sets the standard one only when no handler took it
// over.
void TWindow::UpdateCaption()
{
    TChannel* channel = LiveChannel(this);
    if (!channel || !Form)
        return;
    // The handler may close the window, so the form is watched through a QPointer. The caption
    // parts are copied beforehand, and the channel record is not read again after the event.
    const QPointer<TFtmIRC> form(Form);
    // kHideKey keeps the key out of the standard caption only; the event below is given the key in
    // either case.
    const TCaptionParts p = CaptionParts(*channel, !ProfileBool(Server, kHideKey));
    const uint8_t handled = FireScriptEvent(
        "OnCaption", {Server->Handle(), channel->Name, int32_t(channel->Users ? channel->Users->Count() : 0),
                      p.Topic, channel->Modes, channel->Key, channel->Limit});
    if (handled || !form)
        return;
    SetCaption(form, p.Topic.empty() ? p.Head : p.Head + p.Sep + p.Topic);
}

// ---- TWindowlist ------------------------------------------------------------

TWindowlist::TWindowlist(TServer* Server) : Server(Server) {}

TWindowlist::~TWindowlist()
{
    // Each entry takes itself out of items_ while it is deleted, so the loop starts again from the
    // front each time. Iterating over the vector would go on with iterators that are no longer
    // valid.
    while (!items_.empty())
        delete items_.front(); // leaves the list itself
}

// Throws for an index outside 0 to Count() - 1, so callers need no null check on the result.
TWindow* TWindowlist::GetWindow(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw rtl::EListError("List index out of bounds (" + rtl::IntToStr(Index) + ")");
    return items_[size_t(Index)];
}

// Brings byName_ up to date with the entry's Name. It has to be called after each change of Name,
// or the entry can't be found under the new one. An entry of another list is ignored.
void TWindowlist::IndexName(TWindow* Window)
{
    if (!Window || Window->List != this)
        return;
    if (Window->indexed_ && Window->Kind != wkDCCChat && Window->indexedName_ == Window->Name)
        return;
    // Takes the entry out under its old name first, so that it stands in the index once at most.
    UnindexName(Window);
    if (Window->Kind == wkDCCChat) // found by nick only
        return;
    std::vector<TWindow*>& named = byName_[Window->Name];
    // Entries of one name stay in the order they were made, whatever order they were named in. If
    // entries 3 and 7 are called bob and entry 5 is renamed to bob, the order becomes 3, 5, 7, and
    // a search still gives the oldest match.
    const auto at = std::upper_bound(named.begin(), named.end(), Window,
                                     [](const TWindow* a, const TWindow* b) { return a->seq_ < b->seq_; });
    named.insert(at, Window);
    Window->indexedName_ = Window->Name;
    Window->indexed_ = true;
}

// Looks the entry up by indexedName_ and not by Name, because Name has often changed already, as
// in RenameWindow. Calling it for an entry that is not indexed does nothing.
void TWindowlist::UnindexName(TWindow* Window)
{
    if (!Window->indexed_)
        return;
    Window->indexed_ = false;
    auto it = byName_.find(Window->indexedName_);
    if (it == byName_.end())
        return;
    std::erase(it->second, Window);
    // An empty bucket is dropped, so names no longer in use don't pile up in the map.
    if (it->second.empty())
        byName_.erase(it);
}

// Gives the oldest entry of that name that accept agrees to. The name is compared once more with
// the entry's current Name, so an entry renamed but not yet indexed again is not returned under
// its old name.
template <class Accept>
TWindow* TWindowlist::FirstNamed(std::string_view Name, Accept accept) const
{
    auto it = byName_.find(Name);
    if (it == byName_.end())
        return nullptr;
    for (TWindow* w : it->second)
        if (rtl::SameText(w->Name, Name) && accept(w))
            return w;
    return nullptr;
}

// DCC chats are left out because they can share their nick with a query; FindDCCChat finds those.
TWindow* TWindowlist::FindWindow(const std::string& Name) const
{
    return FirstNamed(Name, [](const TWindow* w) { return w->Kind != wkDCCChat; });
}

TWindow* TWindowlist::FindOrAddChannel(const std::string& Name)
{
    if (TWindow* w = FindWindow(Name))
        return w;
    // The new entry is still nameless and not in the index: the caller sets its name and runs
    // Setup, as AddChannelWindow does.
    return TWindow::CreateChannel(const_cast<TWindowlist*>(this));
}

TWindow* TWindowlist::FindDCCFile(const std::string& Key) const
{
    return FirstNamed(Key, [](const TWindow* w) { return w->Kind == wkDCCFile; });
}

TWindow* TWindowlist::FindDCCChat(const std::string& Nick) const
{
    for (TWindow* w : items_)
        if (w->Kind == wkDCCChat && rtl::SameText(w->Nick, Nick))
            return w;
    return nullptr;
}

// Compares the socket as well as the nick, which tells apart several chats with the same person.
// FindDCCChat would return the first of them.
TWindow* FindDCCChatWindow(TWindowlist* List, const std::string& Nick, TDccSocket* Socket)
{
    if (!List)
        return nullptr;
    for (int i = 0; i < List->Count(); ++i) {
        TWindow* w = List->GetWindow(i);
        if (w->Kind == wkDCCChat && w->Socket == Socket && rtl::SameText(w->Nick, Nick))
            return w;
    }
    return nullptr;
}

namespace {

QWidget* TargetForm(TWindow* w)
{
    if (!w)
        return nullptr;
    return w->FileForm ? w->FileForm.data() : static_cast<QWidget*>(w->Form.data());
}

} // namespace

// Takes "-" with letters, "=" with the nick of a DCC chat, or a plain window name. Among the
// letters s goes before m and m before c, so "-mc" closes the queries and leaves the DCC chats
// open.
void TWindowlist::CloseWindow(const std::string& Arg)
{
    if (!Arg.empty() && Arg[0] == '-') {
        if (Arg.find('s') != std::string::npos) {
            PostClose(StatusWindowOf(Server));
            return;
        }
        const bool queries = Arg.find('m') != std::string::npos;
        const bool chats = !queries && Arg.find('c') != std::string::npos;
        // The close requests must not take effect inside this loop: an entry deleted on the spot
        // would change items_ while it is being walked.
        for (TWindow* w : items_)
            if ((queries && w->Kind == wkQuery) || (chats && w->Kind == wkDCCChat))
                PostClose(TargetForm(w));
        return;
    }
    if (!Arg.empty() && Arg[0] == '=') {
        PostClose(TargetForm(FindDCCChat(Arg.substr(1))));
        return;
    }
    PostClose(TargetForm(FindWindow(Arg)));
}

// A name with a dot is taken for a server and leads to the session's status window; other names
// are looked up among the entries.
void TWindowlist::SysCommandTo(const std::string& Name, int Command)
{
    QWidget* form = Name.find('.') != std::string::npos
                        ? static_cast<QWidget*>(StatusWindowOf(Server))
                        : TargetForm(FindWindow(Name));
    PostSysCommand(form, TSysCommand(Command));
}

void TWindowlist::MaximizeWindow(const std::string& Name) { SysCommandTo(Name, int(TSysCommand::Maximize)); }

void TWindowlist::MinimizeWindow(const std::string& Name) { SysCommandTo(Name, int(TSysCommand::Minimize)); }

void TWindowlist::RestoreWindow(const std::string& Name) { SysCommandTo(Name, int(TSysCommand::Restore)); }

// ---- channel windows ------------------------------------------------------------

namespace {

// Gives null for a null entry, for one without a form and for one whose form is not a channel
// window. The nick list functions rely on this to ignore such entries.
TNickStore* NickListOf(TWindow* w)
{
    auto* channel = w ? qobject_cast<TFrmChannel*>(w->Form.data()) : nullptr;
    return channel ? &channel->Nicks : nullptr;
}

} // namespace

namespace {

// The channel windows a session brings up as their names lists end, by
// session id: beyond Burst a minute (a server may join the client to any
// number of channels) a new window stays behind, reached through its tree
// node and button, and the status window says so once.
struct TChannelBringUps {
    TRateLimit<20, 60000> Limit;
    bool HeldBackShown = false;
};
std::unordered_map<int32_t, TChannelBringUps>& ChannelBringUps()
{
    static std::unordered_map<int32_t, TChannelBringUps> bringUps;
    return bringUps;
}

bool ChannelBringUpAllowed(TServer* server)
{
    if (!server)
        return true;
    // The record is made on first use and removed in FreeWindowList.
    TChannelBringUps& b = ChannelBringUps()[server->Handle()];
    if (b.Limit.Allow(SteadyNowMs())) {
        // Once windows are allowed again the notice is armed anew, so each later stretch of
        // held-back windows is announced once.
        b.HeldBackShown = false;
        return true;
    }
    if (!b.HeldBackShown) {
        b.HeldBackShown = true;
        EchoStatus(server,
                   "* New channel windows open in the background (more than " +
                       std::to_string(decltype(b.Limit)::Burst) + " a minute): they are in the tree and on the switch bar",
                   ltInfo);
    }
    return false;
}

} // namespace

void AddChanUserToNickList(TWindow* Window, const TChanUser* Member, platform::TColor TextColour)
{
    TNickStore* list = NickListOf(Window);
    if (!list || !Member)
        return;
    // A TextColour of -1 asks for the colour given by the nick rules; another value is used as it
    // is.
    if (TextColour == -1)
        TextColour = NickRuleColour(Window->Server, Member);
    list->AddNick(Member->CurrentNick(), "", -1, TextColour, -1, TNickLevel(NickLevelOf(Member->Flags)), 0);
}

void RecolourNickList(TWindow* Window)
{
    TNickStore* list = NickListOf(Window);
    TChannel* channel = Window ? LiveChannel(Window) : nullptr;
    if (!list || !channel)
        return;
    list->BeginUpdate();
    for (int i = 0; i < channel->Users->Count(); ++i) {
        const TChanUser* member = channel->Users->Items(i);
        const int index = list->IndexOfNick(member->CurrentNick());
        const TNickInfo* info = list->Nick(index);
        const platform::TColor colour = NickRuleColour(Window->Server, member);
        // info is null for a member the list does not show. Colours that have not changed are
        // skipped, and the background colour is passed back as it was.
        if (info && info->TextColor != colour)
            list->SetNickColors(index, colour, info->BackColor);
    }
    list->EndUpdate();
}

void FillNickList(TWindow* Window)
{
    TNickStore* list = NickListOf(Window);
    TChannel* channel = Window ? LiveChannel(Window) : nullptr;
    if (!list || !channel)
        return;
    list->BeginUpdate();
    // EndUpdate has to follow BeginUpdate even when filling fails, or the list would stay in its
    // update state. The exception goes on to the caller.
    try {
        list->ClearNicks();
        for (int i = 0; i < channel->Users->Count(); ++i)
            AddChanUserToNickList(Window, channel->Users->Items(i), -1);
        list->Resort();
    } catch (...) {
        list->EndUpdate();
        throw;
    }
    list->EndUpdate();
    // The flag is cleared whether or not the window may come up. A later names list therefore
    // refills the nick list without bringing the window forward again.
    if (Window->NeedsShow) {
        Window->NeedsShow = false;
        if (Window->Form && ChannelBringUpAllowed(Window->Server))
            Window->Form->BringUp();
    }
}

namespace {

// The head of an animated caption (the key always shown) and the topic
// without codes; false when there is nothing to animate.
bool AnimatedTopic(TWindow* window, std::string& head, std::string& topic)
{
    TChannel* channel = window ? LiveChannel(window) : nullptr;
    if (!channel || !window->Form)
        return false;
    const TCaptionParts p = CaptionParts(*channel, true);
    // The separator belongs to the head, so head and topic joined give the full caption.
    head = p.Head + p.Sep;
    topic = p.Topic;
    return !topic.empty();
}

} // namespace

void FlashWindowTopic(TWindow* Window)
{
    std::string head, topic;
    if (!AnimatedTopic(Window, head, topic))
        return;
    std::vector<std::string> captions;
    // Eight captions alternate and end with the full one (i = 7), so the topic is left showing.
    // Seven waits of 400 ms make 2.8 seconds.
    for (int i = 0; i < 8; ++i)
        captions.push_back(i % 2 == 0 ? head : head + topic);
    AnimateCaption(Window, std::move(captions), 400);
}

void ScrollWindowTopic(TWindow* Window)
{
    std::string head, topic;
    if (!AnimatedTopic(Window, head, topic))
        return;
    // The topic is cut by whole characters; cutting by bytes would show broken ones while it
    // scrolls.
    const std::vector<std::string> chars = Utf8Chars(topic);
    std::vector<std::string> captions;
    // The topic loses one character from its front at each step until the head stands alone, and
    // then the full caption returns. "abc" gives abc, bc, c, nothing, abc: five captions over four
    // waits of 200 ms.
    for (size_t i = 0; i <= chars.size(); ++i) {
        std::string rest;
        for (size_t j = i; j < chars.size(); ++j)
            rest += chars[j];
        captions.push_back(head + rest);
    }
    captions.push_back(head + topic);
    AnimateCaption(Window, std::move(captions), 200);
}

// ---- TSessionWindows ------------------------------------------------------------

TWindowlist* TSessionWindows::CreateWindowList(TServer* Server) { return new TWindowlist(Server); }

// The session's bring-up count goes with its windows, so that a later session with the same handle
// starts with a fresh one.
void TSessionWindows::FreeWindowList(TServer* Server, TWindowlist* List)
{
    if (Server)
        ChannelBringUps().erase(Server->Handle());
    delete List;
}

void TSessionWindows::CreateStatusWindow(TServer* Server)
{
    // A session has one status window at most; a second call leaves the first as it is.
    if (!Server || Server->StatusWindow)
        return;
    auto* form = new TFrmStatus(Link()->FormParent());
    Link()->AdoptForm(form);
    form->SetServer(Server);
    form->Name = Server->Host;
    Link()->LoadCommandHistory(Server->Host, Server->Host, form->History);
    Server->StatusWindow = FrontObject(form);
}

bool TSessionWindows::HasStatusWindow(TServer* Server) { return Server && Server->StatusWindow; }

void TSessionWindows::SetStatusTarget(TServer* Server, const std::string& Name)
{
    if (TFrmStatus* status = StatusWindowOf(Server))
        status->Name = Name;
}

void TSessionWindows::SetStatusCaption(TServer* Server, const std::string& Caption)
{
    if (TFrmStatus* status = StatusWindowOf(Server))
        SetCaption(status, Caption);
}

void TSessionWindows::AddServerNode(TServer* Server, const std::string& Text)
{
    if (!Server)
        return;
    SessionNode(Server)->setText(0, rtl::ToQString(Text));
    // Sorting goes by the text, so the node can be placed only after the new text is set.
    PlaceNode(TreeNodeOf(Server));
}

void TSessionWindows::AddServerButton(TServer* Server, const std::string& Host)
{
    TKelvSwitchbar* bar = Link()->Switchbar();
    if (!Server || !bar || bar->FindButton(Server))
        return;
    Server->SwitchButton = FrontObject(bar->AddButton(StatusWindowOf(Server), Server, Host, -1, true, Host, "0"));
}

void TSessionWindows::UpdateServerCaption(TServer* Server, const std::string& Host)
{
    if (!Server)
        return;
    SessionNode(Server)->setText(0, rtl::ToQString(Host));
    PlaceNode(TreeNodeOf(Server));
    if (TKelvSwitchbar* bar = Link()->Switchbar()) {
        // The button is changed in place, so the bar has to be told to sort and to repaint.
        if (PSwitchButton b = bar->FindButton(Server)) {
            b->Caption = Host;
            b->Group = Host;
            bar->Sort();
            bar->update();
        }
    }
}

void TSessionWindows::RemoveServerNode(TServer* Server)
{
    if (!Server)
        return;
    if (TKelvSwitchbar* bar = Link()->Switchbar())
        bar->RemoveButton(Server);
    Server->SwitchButton = nullptr;
    // Deleting a tree item deletes the items below it too, so the three group fields are cleared
    // with it. The window entries must have gone before, since each deletes its own node.
    delete TreeNodeOf(Server); // with any group node left
    Server->TreeNode = Server->ChannelsNode = Server->PrivateNode = Server->DCCFilesNode = nullptr;
    if (TFrmStatus* status = StatusWindowOf(Server)) {
        // A status window lives as long as its session.
        Server->StatusWindow = nullptr;
        status->SetServer(nullptr);
        status->hide();
        status->deleteLater();
    }
}

TWindow* TSessionWindows::AddChannelWindow(TServer* Server, TChannel* Channel)
{
    if (!Server || !Server->Windows || !Channel)
        return nullptr;
    TWindow* w = Server->Windows->FindOrAddChannel(Channel->Name);
    // The entry's fields are filled before Setup, which indexes and loads by Name and takes the
    // caption from Channel and Server.
    w->Channel = Channel;
    w->Name = Channel->Name;
    w->Server = Server;
    w->Kind = wkChannel;
    w->Setup(false);
    return w;
}

void TSessionWindows::FreeChannelWindow(TServer*, TChannel* Channel, TWindow* Window)
{
    if (!Window)
        return;
    Window->Channel = Channel; // read for PartOnDelete while the entry goes
    delete Window;
}

void TSessionWindows::UpdateCaption(TWindow* Window)
{
    if (Window)
        Window->UpdateCaption();
}

void TSessionWindows::NickListAdd(TWindow* Window, const std::string& Nick)
{
    TNickStore* list = NickListOf(Window);
    if (!list)
        return;
    TChannel* channel = LiveChannel(Window);
    // The nick may be missing from the channel's user list; it is then added with colour -1,
    // without asking the nick rules. The level starts as normal and is changed through
    // NickListSetLevel.
    const TChanUser* member = channel ? channel->Users->FindMember(Nick) : nullptr;
    list->AddNick(Nick, "", -1, member ? NickRuleColour(Window->Server, member) : -1, -1, nlNormal, 0);
}

void TSessionWindows::NickListRemove(TWindow* Window, const std::string& Nick)
{
    if (TNickStore* list = NickListOf(Window))
        list->RemoveNick(Nick);
}

void TSessionWindows::NickListChange(TWindow* Window, const std::string& OldNick,
                                     const std::string& NewNick)
{
    TNickStore* list = NickListOf(Window);
    if (!list)
        return;
    const int index = list->IndexOfNick(OldNick);
    if (index >= 0)
        list->ChangeNick(index, NewNick);
}

void TSessionWindows::NickListSetLevel(TWindow* Window, const std::string& Nick, int Level)
{
    // Keeps the level between 0 and 255 before the cast: -1 becomes 0 and 300 becomes 255.
    if (TNickStore* list = NickListOf(Window))
        list->SetNickLevel(Nick, TNickLevel(std::clamp(Level, 0, 255)));
}

namespace {

// The session's query window of Nick, made and set up when there is none;
// a new one made in the background starts with its button released.
TWindow* FindOrOpenQuery(TServer* Server, const std::string& Nick, bool& Opened, bool Background = false)
{
    TWindow* w = Server->Windows->FindWindow(Nick);
    // An entry of another kind under this name does not count as the query, so a query is then
    // made beside it.
    Opened = !w || w->Kind != wkQuery;
    if (Opened) {
        w = TWindow::CreateQuery(Server->Windows);
        w->Name = Nick;
        w->Nick = Nick;
        w->Server = Server;
        w->Kind = wkQuery;
        // Has to come before Setup, which reads the flag to decide how the button starts.
        if (auto* query = qobject_cast<TFrmQuery*>(w->Form.data()))
            query->SetBackground(Background);
        w->Setup(true);
    }
    return w;
}

} // namespace

void TSessionWindows::OpenQueryWindow(TServer* Server, const std::string& Nick)
{
    if (!Server || !Server->Windows || Nick.empty())
        return;
    bool opened = false;
    FindOrOpenQuery(Server, Nick, opened)->Show();
}

// The leading :: calls the free function. Without it the method would call itself without end; the
// same holds for the other methods that share their name with a free function.
void TSessionWindows::FillNickList(TWindow* Window) { ::FillNickList(Window); }
void TSessionWindows::RecolourNickList(TWindow* Window) { ::RecolourNickList(Window); }

void TSessionWindows::CompleteChannelWindow(TWindow* Window)
{
    if (Window)
        Window->Setup(true);
}

bool TSessionWindows::HasWindow(TServer* Server, const std::string& Name)
{
    return Server && Server->Windows && !Name.empty() && Server->Windows->FindWindow(Name);
}

// Returns true when the query was made by this call and false when it was already open or the
// arguments were unusable. The given caption replaces the one set by Setup.
bool TSessionWindows::ShowQueryWindow(TServer* Server, const std::string& Nick,
                                      const std::string& Caption, bool Activate)
{
    if (!Server || !Server->Windows || Nick.empty())
        return false;
    bool opened = false;
    TWindow* w = FindOrOpenQuery(Server, Nick, opened, !Activate);
    if (w->Form)
        w->Form->setWindowTitle(rtl::ToQString(Caption));
    // Without activation a new window waits, minimised, for its button.
    if (Activate)
        w->Show();
    return opened;
}

void TSessionWindows::RenameWindow(TServer* Server, const std::string& OldName,
                                   const std::string& NewName, const std::string& UserHost)
{
    TWindow* w = Server && Server->Windows ? Server->Windows->FindWindow(OldName) : nullptr;
    if (!w)
        return;
    w->Name = NewName;
    // The index still holds the old name, which IndexName uses to take the entry out before it
    // files it under the new one.
    Server->Windows->IndexName(w);
    if (w->Kind == wkQuery)
        w->Nick = NewName;
    if (w->Form) {
        w->Form->Name = NewName;
        w->Form->setWindowTitle(rtl::ToQString(NewName + " (" + UserHost + ")"));
    }
    // An entry that has not been through a complete Setup has no node yet. Otherwise the node gets
    // its text first and is then moved to its new place.
    if (w->Node) {
        w->Node->setText(0, rtl::ToQString(NewName));
        PlaceNode(w->Node);
    }
    if (TKelvSwitchbar* bar = Link()->Switchbar()) {
        if (w->Button) {
            w->Button->Caption = NewName;
            bar->Sort();
            bar->update();
        }
    }
}

TServer* TSessionWindows::ActiveServer() { return FindActiveServer(); }

std::string TSessionWindows::ActiveTargetName()
{
    auto* chat = qobject_cast<TFtmIRC*>(Link()->ActiveChild());
    return chat ? chat->Name : std::string();
}

void TSessionWindows::SendDccChatLine(TServer* Server, const std::string& Nick, const std::string& Line)
{
    TWindow* w = Server && Server->Windows ? Server->Windows->FindDCCChat(Nick) : nullptr;
    auto* chat = w ? qobject_cast<TFrmDCCChat*>(w->Form.data()) : nullptr;
    // Writes straight to the chat's socket and drops the line when the chat is not connected.
    // SendDccChatText goes through the form's SendText instead.
    if (chat && chat->Socket && chat->Socket->IsConnected())
        chat->Socket->SendChatLine(Line);
}

TLastChat TSessionWindows::LastChatWindow()
{
    auto* chat = qobject_cast<TFtmIRC*>(Link()->LastChatWindow());
    if (!chat)
        return {};
    // Query is the starting guess, which the tests below correct for the other kinds. A DCC chat
    // is addressed by the nick of its entry, or by an empty target when the entry has gone.
    TLastChat last{TChatKind::Query, chat->Name, chat->Server()};
    if (chat->IsStatusWindow())
        last.Kind = TChatKind::Status;
    else if (qobject_cast<TFrmChannel*>(chat))
        last.Kind = TChatKind::Channel;
    else if (qobject_cast<TFrmDCCChat*>(chat)) {
        last.Kind = TChatKind::DccChat;
        last.Target = chat->Window ? chat->Window->Nick : std::string();
    }
    return last;
}

void TSessionWindows::ForgetLastLine()
{
    if (auto* chat = qobject_cast<TFtmIRC*>(Link()->LastChatWindow()))
        chat->ForgetLastLine();
}

// The result tells whether there was a chat window to hand the text to, not whether the text was
// sent.
bool TSessionWindows::SendDccChatText(TServer* Server, const std::string& Nick, const std::string& Text)
{
    TWindow* w = Server && Server->Windows ? Server->Windows->FindDCCChat(Nick) : nullptr;
    if (!w || !w->Form)
        return false;
    w->Form->SendText(Text);
    return true;
}

void TSessionWindows::SayText(const std::string& Text)
{
    auto* chat = qobject_cast<TFtmIRC*>(Link()->ActiveChild());
    if (!chat)
        return;
    if (chat->IsStatusWindow()) {
        EchoActive("* You can't talk in a status window", ltServer);
        return;
    }
    chat->SendText(Text);
}

// Returns true as soon as the session has a window list, even when no window has the given name.
bool TSessionWindows::ShowWindowAs(TServer* Server, TWindowCommand Command, const std::string& Name)
{
    TWindowlist* list = Server ? Server->Windows : nullptr;
    if (!list)
        return false;
    switch (Command) {
    case TWindowCommand::Close: list->CloseWindow(Name); break;
    case TWindowCommand::Maximize: list->MaximizeWindow(Name); break;
    case TWindowCommand::Minimize: list->MinimizeWindow(Name); break;
    case TWindowCommand::Restore: list->RestoreWindow(Name); break;
    }
    return true;
}

void TSessionWindows::AnimateTopic(TServer* Server, const std::string& Channel, bool Scroll)
{
    TWindow* w = Server && Server->Windows ? Server->Windows->FindWindow(Channel) : nullptr;
    if (!w || w->Kind != wkChannel)
        return;
    if (Scroll)
        ScrollWindowTopic(w);
    else
        FlashWindowTopic(w);
}

void TSessionWindows::ConnectServer(const std::string& Host, const std::string& Port,
                                    const std::string& ProfileName, const std::string& Password)
{
    ::ConnectServer(Host, Port, ProfileName, Password);
}

bool TSessionWindows::ConfirmLongListing(const std::string& Text, bool& AskNext)
{
    return ConfirmAskNextTime(Text, 60, AskNext);
}

namespace {

// Runs F with Server from the event loop, when the session still lives.
void PostForServer(TServer* server, std::function<void(TServer*)> f)
{
    if (!server)
        return;
    // The pointer and the alive token travel together: the token is tested when the event loop
    // gets here, and the server is touched only if it has not expired.
    QTimer::singleShot(0, [server, alive = server->AliveToken(), f = std::move(f)] {
        if (!alive.expired())
            rtl::Application.Guard([&] { f(server); });
    });
}

} // namespace

// With a main window the logon's work goes through its private messages;
// without one (tests of the window side) it runs from the event loop here.
void TSessionWindows::PostLoggedOn(TServer* Server)
{
    if (SessionMessageTarget())
        PostSessionMessage(UM_LOGGEDON, Server, {});
    else
        PostForServer(Server, RejoinChannels);
}

void TSessionWindows::PostShowFavourites(TServer* Server)
{
    if (SessionMessageTarget()) {
        PostSessionMessage(UM_SHOWFAVOURITES, Server, {});
        return;
    }
    PostForServer(Server, [](TServer* s) {
        // Processing messages can end the session, so a fresh token is taken before it and tested
        // after it. The test in PostForServer covers only the time up to the start of this
        // function.
        const std::weak_ptr<bool> alive = s->AliveToken();
        rtl::Application.ProcessMessages();
        if (!alive.expired())
            Link()->ShowFavourites(s);
    });
}

void TSessionWindows::ShowOwnNick(const std::string& Nick) { Link()->ShowOwnNick(Nick); }

void TSessionWindows::PromptForNick(TServer* Server)
{
    auto* chat = qobject_cast<TFtmIRC*>(Link()->LastChatWindow());
    // The last chat window is used only if it belongs to this session; otherwise the session's
    // status window takes the prompt. With a null Server the last chat window is used whatever its
    // session.
    if ((!chat || chat->Server() != Server) && Server)
        chat = StatusWindowOf(Server);
    if (!chat || !chat->EdtCommand)
        return;
    chat->EdtCommand->SetText("/nick ");
    // The caret goes behind the prefilled command, so that typing adds the nick to it.
    chat->EdtCommand->moveCursor(QTextCursor::End);
    chat->EdtCommand->setFocus();
}

bool TSessionWindows::ShowLinks(TServer*, const rtl::TStringList& Lines)
{
    ::ShowLinks(Lines);
    return true;
}

void TSessionWindows::ListChannels() { ::ListChannels(FindActiveServer()); }

void TSessionWindows::ListStarted(TServer* Server) { ChannelListStarted(Server); }

bool TSessionWindows::ListEntry(TServer* Server, const std::string& Channel, int32_t Users,
                                const std::string& Topic)
{
    return ChannelListEntry(Server, Channel, Users, Topic);
}

void TSessionWindows::ListEnded(TServer* Server) { ChannelListEnded(Server); }

bool TSessionWindows::BanListEntry(TServer* Server, const std::string& Channel, const std::string& Line)
{
    return ::BanListEntry(Server, Channel, Line);
}

bool TSessionWindows::BanListEnded(TServer* Server, const std::string& Channel)
{
    return ::BanListEnded(Server, Channel);
}

void TSessionWindows::ConnectionClosed(TServer* Server) { ChannelListConnectionClosed(Server); }

void TSessionWindows::ShowChannelProperties(TServer* Server, const std::string& Channel)
{
    ::ShowChannelProperties(Server, Channel);
}

// Packs the channels into as few JOIN lines as their order and the line limit allow. Keys belong
// to names by position, so channels with a key go on lines of their own, ahead of the rest: #a
// with k1, #b without and #c with k3 give "JOIN #a,#c k1,k3" and "JOIN #b".
std::vector<std::string> RejoinLines(const std::vector<TRejoinChannel>& Channels)
{
    // Text of a line without its CR LF.
    constexpr size_t limit = MaxLineText - 2;
    std::vector<std::string> lines;
    auto pack = [&](bool keyed) {
        std::string names;
        std::string keys;
        // Sends off the line collected so far and starts an empty one; with no names collected it
        // adds nothing.
        auto flush = [&] {
            if (!names.empty())
                lines.push_back("JOIN " + names + (keyed ? " " + keys : std::string()));
            names.clear();
            keys.clear();
        };
        for (const TRejoinChannel& c : Channels) {
            // Each pass takes its own half: the keyed one skips channels with an empty key, the
            // other one those with a key. Names that can't be joined are left out of both.
            if (!IsJoinableChannel(c.Name) || c.Key.empty() == keyed)
                continue;
            // Length of the line with this channel added: 5 for "JOIN ", then the names, a comma
            // and the new name, and for keyed lines a space, the keys, a comma and the new key.
            // Adding #d to "#a,#c" gives 5 + 5 + 1 + 2 = 13, the length of "JOIN #a,#c,#d".
            const size_t grown = 5 + names.size() + 1 + c.Name.size() + (keyed ? 1 + keys.size() + 1 + c.Key.size() : 0);
            // A first name is taken without a check, so one that is too long by itself still gets
            // a line of its own.
            if (!names.empty() && grown > limit)
                flush();
            names += (names.empty() ? "" : ",") + c.Name;
            if (keyed)
                keys += (keys.empty() ? "" : ",") + c.Key;
        }
        // The last line is still being collected when the channels run out.
        flush();
    };
    pack(true);
    pack(false);
    return lines;
}

// Joins the channels of the windows still open, then runs the profile's tasks when kAutoCommands
// is on.
void RejoinChannels(TServer* Server)
{
    if (!Server)
        return;
    EchoChannels(Server, "* Attempting to rejoin...", ltServer);
    // Names and keys are copied before anything is sent, so the lines don't depend on the window
    // list staying the same. A window whose channel record has gone is joined without a key.
    std::vector<TRejoinChannel> channels;
    if (TWindowlist* list = Server->Windows) {
        for (int i = 0; i < list->Count(); ++i) {
            TWindow* w = list->GetWindow(i);
            if (w->Kind != wkChannel)
                continue;
            TChannel* channel = LiveChannel(w);
            channels.push_back({w->Name, channel ? channel->Key : std::string()});
        }
    }
    const std::weak_ptr<bool> alive = Server->AliveToken();
    for (const std::string& line : RejoinLines(channels)) {
        // Sending can end the session, so the token is asked before each line.
        if (alive.expired())
            return;
        SendOwnLine(*Server, line);
    }
    TUserProfile* profile = Server->GetProfile();
    if (!ProfileBool(Server, kAutoCommands) || !profile)
        return;
    // A task may end the session or change the list.
    std::vector<std::string> tasks;
    for (int i = 0; i < profile->Tasks().Count(); ++i)
        tasks.push_back(profile->Tasks()[i]);
    for (const std::string& task : tasks) {
        if (alive.expired())
            return;
        ExecuteCommand(Server, task);
    }
}

bool TSessionWindows::CloseMainWindow()
{
    QMdiArea* area = Link()->MdiArea();
    if (!area)
        return false;
    // After the command that asked has returned.
    QTimer::singleShot(0, area->window(), [w = QPointer<QWidget>(area->window())] {
        // The window may have been destroyed before the timer ran, which leaves the pointer null.
        if (w)
            w->close();
    });
    return true;
}

bool TSessionWindows::ShowOptions(int Page) { return Link()->ShowOptions(Page); }

bool TSessionWindows::ClearLastChat()
{
    auto* chat = qobject_cast<TFtmIRC*>(Link()->LastChatWindow());
    if (!chat)
        return false;
    chat->Viewer->Lines.Clear();
    return true;
}

bool TSessionWindows::ClearAllConsoles()
{
    // Without an MDI area there is no main window to clear; false tells the caller that nothing
    // was done.
    if (!Link()->MdiArea())
        return false;
    for (TFtmIRC* chat : AllChatWindows())
        chat->Viewer->Lines.Clear();
    return true;
}

bool TSessionWindows::ArrangeWindows(bool Tile)
{
    QMdiArea* area = Link()->MdiArea();
    if (!area)
        return false;
    Tile ? area->tileSubWindows() : area->cascadeSubWindows();
    return true;
}

// ---- installation ---------------------------------------------------------------

namespace {

// What the DCC commands ask of the DCC side.
class TDccOfferSide : public IDccOffers {
public:
    // The third argument is not used: the dialog is opened for the nick alone.
    void ShowDccSendDialog(TServer* Server, const std::string& Nick, const std::string&) override
    {
        ::ShowDccSendDialog(Server, Nick);
    }
    void OfferDccChat(TServer* Server, const std::string& Nick) override { Server->OfferDccChat(Nick); }
    void OfferDccSend(TServer* Server, const std::string& Nick, const std::string& File) override
    {
        Server->OfferDccSend(Nick, File);
    }
};

} // namespace

// Each Set call returns the object installed before, which is kept for the destructor. Members are
// initialised in the order of their declaration, so windows_, echoes_ and context_ must be
// declared ahead of the previous pointers that use them.
TWindowServices::TWindowServices()
    : windows_(std::make_unique<TSessionWindows>()), echoes_(std::make_unique<TEchoes>()),
      context_(std::make_unique<TScriptContext>()), previousWindows_(SetSessionWindows(windows_.get())),
      previousRouting_(SetOutputRouting(echoes_.get())), previousContext_(SetIdentifierContext(context_.get()))
{
    dcc_ = std::make_unique<TDccWindowSide>();
    previousDcc_ = SetDccWindows(dcc_.get());
    offers_ = std::make_unique<TDccOfferSide>();
    previousOffers_ = SetDccOffers(offers_.get());
}

// The former objects go back in before the members are destroyed, so that no installed pointer is
// left to a dead object. With several instances the one made last must go first, or an older one
// would be put back after its end.
TWindowServices::~TWindowServices()
{
    SetDccOffers(previousOffers_);
    SetDccWindows(previousDcc_);
    SetIdentifierContext(previousContext_);
    SetSessionWindows(previousWindows_);
    SetOutputRouting(previousRouting_);
}
