// Saving and loading the lists a profile keeps in INI files: URLs, ignores,
// text filters and tasks, at 1k, 10k and 100k entries, and the URL catcher
// adding entries one at a time with AddURL (the load column is then the
// load of the file they made). Prints milliseconds per phase
// and microseconds per entry, so the growth shows: a cost per entry that
// stays flat means the phase grows linearly. A list whose phase took longer
// than the budget is not run at the larger sizes.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Filters.h"
#include "core/URLList.h"
#include "core/ignores.h"
#include "core/userprofile.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double BudgetMs = 20000;
constexpr double GoalMs = 100;
constexpr int GoalSize = 10000;

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string Folder;

std::string FreshFile(const std::string& name)
{
    const std::string path = Folder + "/" + name;
    ::unlink(path.c_str());
    return path;
}

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "profile_lists: %s\n", what);
        std::exit(1);
    }
}

struct Timing {
    double loadMs = -1;
    double saveMs = -1;
    double freeMs = -1; // freeing the loaded list (a profile closed or loaded again)
};

// Times save(), load(loaded) and freeing the loaded list, which must then
// hold n entries.
template <class List, class Save, class Load>
Timing TimeList(int n, const char* what, Save&& save, std::unique_ptr<List> loaded, Load&& load)
{
    Timing t;
    auto t0 = Clock::now();
    save();
    t.saveMs = MsSince(t0);
    t0 = Clock::now();
    load(*loaded);
    t.loadMs = MsSince(t0);
    Check(loaded->Count() == n, what);
    t0 = Clock::now();
    loaded.reset();
    t.freeMs = MsSince(t0);
    return t;
}

// Each returns the times of one save and one load of n entries.
Timing Urls(int n)
{
    const std::string file = FreshFile("bench.urls");
    TURLList list;
    for (int i = 0; i < n; ++i) {
        TURL* u = new TURL(&list);
        u->Title = "Page number " + std::to_string(i);
        u->URL = "https://www.example.org/some/path/" + std::to_string(i) + ".html";
        u->From = "nick" + std::to_string(i % 97);
        u->Date = 45000 + i % 300;
    }
    return TimeList(
        n, "URLs lost on the way", [&] { list.SaveToFile(file); }, std::make_unique<TURLList>(),
        [&](TURLList& l) { l.LoadFromFile(file); });
}

Timing Ignores(int n)
{
    const std::string file = FreshFile("ignores.dat");
    TIgnoreList list(nullptr);
    list.SetFileName(file);
    for (int i = 0; i < n; ++i) {
        TIgnore* e = new TIgnore(&list);
        e->Mask = "*!*@host" + std::to_string(i) + ".example.net";
        e->Letters = "cpn";
        e->Kinds = IgnoreKindsFromLetters(e->Letters);
    }
    return TimeList(
        n, "ignores lost on the way", [&] { list.SaveToFile(); }, std::make_unique<TIgnoreList>(nullptr),
        [&](TIgnoreList& l) {
            l.SetFileName(file);
            l.LoadFromFile();
        });
}

Timing Filters(int n)
{
    const std::string file = FreshFile("filters.dat");
    rtl::TIniFile(file).WriteString("IRC", "nick", "bench"); // the list saves only into a file that exists
    TFilterList list;
    list.SetFileName(file);
    for (int i = 0; i < n; ++i) {
        TFilter* f = new TFilter(&list);
        f->Name = "rule " + std::to_string(i);
        f->Enabled = true;
        f->Words = "word" + std::to_string(i) + ",$me";
        f->Action = faLineColour;
        f->Colour = 255;
    }
    return TimeList(
        n, "filters lost on the way", [&] { list.SaveToFile(); }, std::make_unique<TFilterList>(),
        [&](TFilterList& l) { l.LoadFromFile(file); });
}

// The load is the whole profile's, whose file holds only the tasks here.
Timing Tasks(int n)
{
    const std::string file = FreshFile("tasks.dat");
    Timing t;
    {
        TUserProfile profile;
        profile.SetFileName(file);
        profile.OpenIniFile();
        for (int i = 0; i < n; ++i)
            profile.Tasks().Add("/join #channel" + std::to_string(i));
        const auto t0 = Clock::now();
        profile.SaveTasks();
        t.saveMs = MsSince(t0);
    }
    TUserProfile loaded;
    const auto t0 = Clock::now();
    loaded.LoadFromFile(file);
    t.loadMs = MsSince(t0);
    Check(loaded.Tasks().Count() == n, "tasks lost on the way");
    return t;
}

// n AddURL calls on a list with a file: the "save" column.
Timing AddUrls(int n)
{
    const std::string file = FreshFile("added.urls");
    TURLList list;
    list.LoadFromFile(file);
    Timing t;
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i)
        Check(list.AddURL("Title " + std::to_string(i), "https://example.org/" + std::to_string(i), "nick", 45000),
              "AddURL failed");
    t.saveMs = MsSince(t0);
    TURLList loaded;
    const auto t1 = Clock::now();
    loaded.LoadFromFile(file);
    t.loadMs = MsSince(t1);
    Check(loaded.Count() == n, "added URLs lost on the way");
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    char tmpl[] = "/tmp/kelvarn-bench-XXXXXX";
    Check(::mkdtemp(tmpl) != nullptr, "no temporary folder");
    Folder = tmpl;

    struct List {
        const char* name;
        std::function<Timing(int)> run;
        std::vector<int> sizes;
        bool goal = true; // counts for the goal below
    };
    const std::vector<int> sizes = {1000, 10000, 100000};
    // AddURL looks for the title among all entries first, as it must: that
    // scan, not the file, would dominate at 100k.
    const std::vector<List> lists = {
        {"URLs", Urls, sizes},       {"ignores", Ignores, sizes},     {"filters", Filters, sizes},
        {"tasks", Tasks, sizes},     {"AddURL", AddUrls, {1000, 10000}, false},
    };

    std::printf("%-8s %8s %10s %9s %10s %9s %10s %9s\n", "list", "entries", "load ms", "us/entry", "save ms",
                "us/entry", "free ms", "us/entry");
    bool goalMet = true;
    // Names given on the command line choose the lists to run.
    const auto chosen = [&](const char* name) {
        for (int i = 1; i < argc; ++i)
            if (rtl::SameText(argv[i], name))
                return true;
        return argc < 2;
    };
    for (const List& l : lists) {
        if (!chosen(l.name))
            continue;
        for (int n : l.sizes) {
            const Timing t = l.run(n);
            std::printf("%-8s %8d %10.1f %9.2f %10.1f %9.2f", l.name, n, t.loadMs, 1000 * t.loadMs / n, t.saveMs,
                        1000 * t.saveMs / n);
            if (t.freeMs >= 0)
                std::printf(" %10.1f %9.2f", t.freeMs, 1000 * t.freeMs / n);
            std::printf("\n");
            std::fflush(stdout);
            if (l.goal && n == GoalSize && (t.loadMs >= GoalMs || t.saveMs >= GoalMs))
                goalMet = false;
            if (std::max(t.loadMs, t.saveMs) > BudgetMs) {
                std::printf("%-8s larger sizes not run: over %.0f s\n", l.name, BudgetMs / 1000);
                if (l.goal && n < GoalSize)
                    goalMet = false;
                break;
            }
        }
    }
    std::printf("goal, load and save of %d entries under %.0f ms each: %s\n", GoalSize, GoalMs,
                goalMet ? "met" : "NOT met");
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
    return 0;
}
