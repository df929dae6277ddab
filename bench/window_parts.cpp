// Where the bytes of a chat window go: the heap and the resident memory of
// each part a chat window is made of, made as the window makes it (a child
// of a hidden form, never shown), per part, over many of each.
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <malloc.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "ConsoleBench.h"
#include "ResidentMemory.h"
#include "ui/IRCEdit.h"
#include "ui/KNickList.h"
#include "ui/gconsole.h"

namespace {

size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    // glibc counts separately mapped blocks in hblkhd and not in uordblks, so without the second
    // term a large allocation inside a part would be missed.
    return info.uordblks + info.hblkhd;
}

// Makes Count parts on Count hidden forms; prints the bytes of one part.
void Measure(const char* name, const std::function<void(QWidget* form)>& make)
{
    constexpr int Count = 400;
    std::vector<std::unique_ptr<QWidget>> forms;
    // The forms exist before the first reading, so their own cost stays out of the figure. Each
    // owns the widgets made on it and frees them when the vector goes, after the result is
    // printed.
    for (int i = 0; i < Count; ++i)
        forms.push_back(std::make_unique<QWidget>());
    QApplication::processEvents();
    // Gives free heap pages back to the system; otherwise the parts could fill pages that already
    // count as resident, and the growth would come out too low.
    malloc_trim(0);
    const size_t heap = HeapInUse();
    const long rss = benchmem::RssKiB();
    for (auto& form : forms)
        make(form.get());
    // Events posted while the parts were made run before the second reading, so what they allocate
    // is counted.
    QApplication::processEvents();
    // The heap is in bytes but the resident memory already in KiB, hence the extra 1024: a heap
    // growth of 4,096,000 bytes over 400 parts prints 10.0 KiB.
    std::printf("%-34s heap %6.1f KiB, resident %6.1f KiB\n", name,
                double(HeapInUse() - heap) / 1024 / Count, double(benchmem::RssKiB() - rss) / Count);
}

// The handlers do nothing; they are connected so that the connections' memory counts. The three
// separators and the submenu's entry are actions too, beyond the six connected ones.
QMenu* UrlMenu(QWidget* form)
{
    auto* menu = new QMenu(form);
    for (const char* caption : {"Open in New Browser...", "Open in Current Browser..."})
        QObject::connect(menu->addAction(caption), &QAction::triggered, form, [] {});
    menu->addSeparator();
    menu->addMenu(QStringLiteral("Send To"));
    menu->addSeparator();
    for (const char* caption : {"Copy to Clipboard", "Append To Clipboard"})
        QObject::connect(menu->addAction(caption), &QAction::triggered, form, [] {});
    menu->addSeparator();
    for (const char* caption : {"Add to Favourites", "Description to Favourites..."})
        QObject::connect(menu->addAction(caption), &QAction::triggered, form, [] {});
    return menu;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin when constructed.
    bench::UseOffscreenPlatform();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("one part of a chat window, made on a hidden form\n");
    Measure("layouts and the frame", [](QWidget* form) {
        auto* outer = new QVBoxLayout(form);
        auto* panel = new QFrame(form);
        outer->addWidget(panel);
        auto* inner = new QVBoxLayout(panel);
        inner->addLayout(new QHBoxLayout, 1);
    });
    Measure("console (TGConsole)", [](QWidget* form) {
        auto* con = new TGConsole(form);
        con->SetMaxLines(500);
        con->SetTimeStampString("[hh:nn] ");
    });
    // Includes the console itself, so one line costs roughly this figure less the previous one,
    // divided by 20.
    Measure("console with 20 lines", [](QWidget* form) {
        auto* con = new TGConsole(form);
        con->SetMaxLines(500);
        for (int i = 0; i < 20; ++i)
            con->Lines.AddLine("<\00312peer\003> hello there, a line of some forty bytes", ltNormal, true);
    });
    Measure("of it, the scroll bar", [](QWidget* form) { new QScrollBar(Qt::Vertical, form); });
    Measure("input line (TIRCMemo)", [](QWidget* form) {
        auto* memo = new TIRCMemo(form);
        memo->SetWantReturns(false);
        memo->setFixedHeight(memo->fontMetrics().height() + 8);
    });
    Measure("nick list (TKNickList)", [](QWidget* form) { new TKNickList(form); });
    Measure("nick list with 20 nicks", [](QWidget* form) {
        auto* list = new TKNickList(form);
        for (int i = 0; i < 20; ++i)
            list->AddNick("nick" + std::to_string(i), "", -1, -1, -1, nlNormal, 0);
    });
    // What a channel window keeps of its nicks before its list is made.
    std::vector<std::unique_ptr<TNickStore>> stores;
    // No form owns the stores, so the vector outside keeps them alive for the second reading; as
    // locals they would be freed at once and show no growth.
    Measure("nick store with 20 nicks", [&stores](QWidget*) {
        auto& store = *stores.emplace_back(std::make_unique<TNickStore>());
        for (int i = 0; i < 20; ++i)
            store.AddNick("nick" + std::to_string(i), "", -1, -1, -1, nlNormal, 0);
    });
    Measure("splitter", [](QWidget* form) { new QSplitter(form); });
    Measure("URL menu (two menus, 6 actions)", [](QWidget* form) { UrlMenu(form); });
    return 0;
}
