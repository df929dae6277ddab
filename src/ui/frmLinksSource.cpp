/*
 * Turns the reply lines of LINKS into a server tree in a single reusable dialog. ShowLinks creates
 * the dialog or takes the open one, then BuildLinksTree parses the lines and hangs each server
 * below the nearest earlier one that is a hop closer. Hop counts of placed servers are read back
 * out of their node text, so NodeText and HopsOf must keep to the same format.
 */
#include "ui/frmLinksSource.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/AppFont.h"
#include "utils/Version.h"

namespace {

// Closing deletes the dialog, and QPointer then turns null by itself, so the next ShowLinks makes
// a new one.
QPointer<TfrmLinks> g_open;

struct TLinkEntry {
    std::string Hops;
    std::string Server;
    std::string Upstream;
    std::string Description;
    std::string Nick;
};

// The blank-separated words of Text, and where each one ends.
std::vector<std::pair<std::string, size_t>> Words(const std::string& text)
{
    std::vector<std::pair<std::string, size_t>> r;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        // Trailing blanks leave start at the end of the text, and this test keeps them from adding
        // an empty word.
        if (i > start)
            r.emplace_back(text.substr(start, i - start), i);
    }
    return r;
}

// "364: nick server upstream :hops description"; false for other lines.
bool ParseLink(const std::string& line, TLinkEntry& e)
{
    const auto w = Words(line);
    if (w.size() < 5 || w[0].first != "364:")
        return false;
    e.Nick = w[1].first;
    e.Server = w[2].first;
    e.Upstream = w[3].first;
    // Drops the leading colon, so ":3" becomes "3"; words are never empty, which keeps substr in
    // range.
    e.Hops = w[4].first.substr(1);
    e.Description = rtl::Trim(line.substr(w[4].second));
    return true;
}

// For example "hub (2) Main server", from which HopsOf takes the second word and gets 2.
std::string NodeText(const TLinkEntry& e) { return e.Server + " (" + e.Hops + ") " + e.Description; }

// The hop count a node's text shows: its second word without the
// brackets; -5 when that is no whole number.
int HopsOf(const QTreeWidgetItem* node)
{
    const auto w = Words(rtl::FromQString(node->text(0)));
    if (w.size() < 2 || w[1].first.size() < 2)
        return -5;
    return rtl::StrToIntDef(w[1].first.substr(1, w[1].first.size() - 2), -5);
}

} // namespace

TfrmLinks::TfrmLinks(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLinks"));
    setWindowTitle(QStringLiteral("Links"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* column = new QVBoxLayout(this);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    column->addWidget(TreeView1);
    resize(420, 320);
}

TfrmLinks::~TfrmLinks() = default;

void TfrmLinks::BuildLinksTree(const rtl::TStringList& Lines)
{
    TreeView1->setUpdatesEnabled(false);
    TreeView1->clear();
    std::vector<TLinkEntry> kept;
    // Reads from the last line back, so the last valid line becomes the root.
    for (int i = Lines.Count() - 1; i >= 0; --i) {
        TLinkEntry e;
        if (ParseLink(Lines[i], e))
            kept.push_back(std::move(e));
    }
    if (!kept.empty()) {
        auto* root = new QTreeWidgetItem(TreeView1, {rtl::ToQString(NodeText(kept[0]))});
        QTreeWidgetItem* start = nullptr;
        QTreeWidgetItem* last = nullptr;
        if (kept.size() > 1)
            last = start = new QTreeWidgetItem(root, {QStringLiteral("(start)")});
        for (size_t i = 1; i < kept.size(); ++i) {
            // The fallback differs from that of HopsOf on purpose of matching: -5 + 1 never equals
            // -100, so two unreadable counts don't pair up and the entry goes below the root.
            const int hops = rtl::StrToIntDef(kept[i].Hops, -100);
            QTreeWidgetItem* parent = root;
            // Climbs from the node added last. After hops 1 and 2, another 2 passes the first 2
            // and stops at the 1, becoming a sibling; a following 1 finds no match and stays with
            // the root.
            for (QTreeWidgetItem* a = last; a && a != root; a = a->parent()) {
                if (a != start && HopsOf(a) + 1 == hops) {
                    parent = a;
                    break;
                }
            }
            last = new QTreeWidgetItem(parent, {rtl::ToQString(NodeText(kept[i]))});
        }
        // The loop above never accepts the placeholder as a parent, so no server is deleted with
        // it.
        delete start;
    }
    TreeView1->expandAll();
    TreeView1->setUpdatesEnabled(true);
}

void TfrmLinks::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    TakeAppFont(this);
    // Showing a window that is already visible sends no show event, so a reused one stays where
    // the user moved it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfrmLinks* OpenLinksWindow() { return g_open.data(); }

void ShowLinks(const rtl::TStringList& Lines)
{
    if (!g_open)
        g_open = new TfrmLinks;
    g_open->BuildLinksTree(Lines);
    g_open->show();
    g_open->raise();
}
