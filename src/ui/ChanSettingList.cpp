/*
 * Keeps the channel list's rows, sorts and searches them, writes them to a file, and decides which
 * LIST replies pass the profile's filter. Rows are appended unsorted at the end; namedOrder_ marks
 * how many leading rows are in name order, so SortByName need only place the rest. The filter
 * functions stand apart from the list and hold no state: LoadListFilter fills a TListFilter, which
 * PassesListFilter then applies to one reply.
 */
#include "ui/ChanSettingList.h"

#include <QSaveFile>

#include <algorithm>
#include <cstring>

#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"

namespace {

bool NameBefore(const TChanSetting& a, const TChanSetting& b) { return rtl::CompareText(a.Name, b.Name) < 0; }

char Folded(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

void AppendLength(QByteArray& out, size_t n)
{
    // The low byte goes first whatever the machine's own byte order: 300 is written as 2c 01 00
    // 00.
    const uint32_t v = uint32_t(n);
    const char bytes[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
    out.append(bytes, 4);
}

} // namespace

bool TChanSettingList::Add(std::string Name, int32_t Users, std::string Topic)
{
    if (Count() >= MaxChannelListRows)
        return false;
    rows_.push_back({std::move(Name), std::move(Topic), Users, nextSerial_++});
    return true;
}

void TChanSettingList::Clear()
{
    rows_.clear();
    rows_.shrink_to_fit();
    // nextSerial_ is not reset, so rows added after a clear do not take up the serials of the old
    // ones.
    namedOrder_ = 0;
}

void TChanSettingList::SortByName()
{
    const auto middle = rows_.begin() + std::ptrdiff_t(namedOrder_);
    std::stable_sort(middle, rows_.end(), NameBefore);
    // A few new rows go into many: each finds its place by a binary search
    // (ties after the rows already there), then the rows after it shift
    // up in one move, from the back.
    std::vector<TChanSetting> added(std::make_move_iterator(middle), std::make_move_iterator(rows_.end()));
    auto end = rows_.end();
    auto head = middle;
    // Rows a c f with b d added: d finds its place before f, so f moves to the last slot and d
    // lands in front of it; then c moves up one and b follows. The free slots between head and end
    // always equal the added rows still to place, so no unmoved row is overwritten.
    for (auto next = added.rbegin(); next != added.rend(); ++next) {
        const auto place = std::upper_bound(rows_.begin(), head, *next, NameBefore);
        end = std::move_backward(place, head, end);
        head = place;
        *--end = std::move(*next);
    }
    namedOrder_ = rows_.size();
}

void TChanSettingList::Sort(TChanSortColumn Column)
{
    switch (Column) {
    case TChanSortColumn::Name:
        // With no row counted as ordered, SortByName treats the whole list as new and sorts it
        // all.
        namedOrder_ = 0;
        SortByName();
        return;
    case TChanSortColumn::Users:
        std::stable_sort(rows_.begin(), rows_.end(),
                         [](const TChanSetting& a, const TChanSetting& b) { return a.Users < b.Users; });
        break;
    case TChanSortColumn::Topic:
        std::stable_sort(rows_.begin(), rows_.end(), [](const TChanSetting& a, const TChanSetting& b) {
            return rtl::CompareText(a.Topic, b.Topic) < 0;
        });
        break;
    }
    // The rows are no longer in name order, so the next SortByName must not merge into them.
    namedOrder_ = 0;
}

int TChanSettingList::FindNamePrefix(const std::string& Prefix, int Start, bool Wrap) const
{
    const int n = Count();
    if (n == 0)
        return -1;
    Start = std::clamp(Start, 0, n - 1);
    // Wrapping visits each row once: with 5 rows and Start 3 the order is 3, 4, 0, 1, 2. Without
    // Wrap only 3 and 4 are tried.
    const int steps = Wrap ? n : n - Start;
    for (int i = 0; i < steps; ++i) {
        const int row = (Start + i) % n;
        const std::string& name = rows_[size_t(row)].Name;
        if (name.size() >= Prefix.size() && rtl::SameText(std::string_view(name).substr(0, Prefix.size()), Prefix))
            return row;
    }
    return -1;
}

bool TChanSettingList::SaveToFile(const std::string& FileName, std::string& Error) const
{
    QByteArray out;
    AppendLength(out, rows_.size());
    for (const TChanSetting& row : rows_) {
        AppendLength(out, row.Name.size());
        out.append(row.Name.data(), qsizetype(row.Name.size()));
        AppendLength(out, row.Topic.size());
        out.append(row.Topic.data(), qsizetype(row.Topic.size()));
    }
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves the former list file as it was.
    QSaveFile file(rtl::ToQString(FileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        Error = rtl::FromQString(file.errorString());
        return false;
    }
    return true;
}

TListFilter LoadListFilter(const TUserProfile& p)
{
    TListFilter f;
    f.SearchType = p.ReadKey(kListSearchType);
    f.Matches = p.ReadKey(kListMatches);
    f.Hide = p.ReadKey(kListHide);
    f.HideMatch = p.ReadKey(kListHideMatch);
    f.AlphaNum = p.ReadKey(kListAlphaNum);
    f.MinCnt = p.ReadKey(kListMinCnt);
    f.MaxCnt = p.ReadKey(kListMaxCnt);
    return f;
}

bool PatternOccurs(const std::string& Pattern, const std::string& Text)
{
    if (Pattern.size() > Text.size())
        return false;
    for (size_t at = 0; at + Pattern.size() <= Text.size(); ++at) {
        size_t i = 0;
        while (i < Pattern.size() && (Pattern[i] == '?' || Folded(Pattern[i]) == Folded(Text[at + i])))
            ++i;
        if (i == Pattern.size())
            return true;
    }
    return false;
}

namespace {

// Calls Each with every non-empty pattern of a "," separated text (an
// empty one, as after a trailing ",", would match every text).
template <class F>
bool AnyPattern(const std::string& Patterns, F Each)
{
    size_t from = 0;
    // "a,,b" yields "a" and "b": the empty piece is skipped, and the step past the last comma ends
    // the loop.
    while (from <= Patterns.size()) {
        size_t comma = Patterns.find(',', from);
        if (comma == std::string::npos)
            comma = Patterns.size();
        if (comma > from && Each(Patterns.substr(from, comma - from)))
            return true;
        from = comma + 1;
    }
    return false;
}

bool AlphaNumName(const std::string& Name)
{
    static constexpr char refused[] = "\"+,.:;<=>?`{";
    // The first character, the channel's prefix, is not tested. The range test comes before
    // strchr, which would also find a zero byte, and it refuses bytes above 127.
    for (size_t i = 1; i < Name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(Name[i]);
        if (c < '!' || c > '|' || std::strchr(refused, c))
            return false;
    }
    return true;
}

} // namespace

bool PassesListFilter(const TListFilter& f, const std::string& Name, int32_t Users, const std::string& Topic)
{
    if (f.AlphaNum && Name.size() > 1 && !AlphaNumName(Name))
        return false;
    if (Users < f.MinCnt || Users > f.MaxCnt)
        return false;
    std::string text;
    switch (f.SearchType) {
    case 0: text = Name; break;
    case 1: text = Topic; break;
    case 2: text = Name + " " + Topic; break;
    default: return true;
    }
    if (f.Hide && AnyPattern(f.HideMatch, [&](const std::string& p) { return PatternOccurs(p, text); }))
        return false;
    // A reply must contain all the patterns of Matches, while one pattern of HideMatch is enough
    // to drop it. An empty Matches lets the reply pass.
    return !AnyPattern(f.Matches, [&](const std::string& p) { return !PatternOccurs(p, text); });
}
