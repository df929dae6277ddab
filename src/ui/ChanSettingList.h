// The rows of the channel list window: one channel of a LIST reply each,
// the filter a reply must pass, and the channel list file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TUserProfile;

struct TChanSetting {
    std::string Name;
    std::string Topic;
    int32_t Users = 0;
    uint32_t Serial = 0; // tells rows apart across sorts
};

// What the rows can be sorted by (the list view's columns).
enum class TChanSortColumn : uint8_t { Name, Users, Topic };

// At most this many rows: a server that lists without end cannot grow the
// list without bound.
constexpr int MaxChannelListRows = 100000;

class TChanSettingList {
public:
    int Count() const { return int(rows_.size()); }
    const TChanSetting& operator[](int Index) const { return rows_[size_t(Index)]; }
    // Appends a row (nothing once the list holds MaxChannelListRows);
    // false when it was not added.
    bool Add(std::string Name, int32_t Users, std::string Topic);
    void Clear();
    // The rows in name order (without case). The rows added since the last
    // call are sorted on their own and merged in while the rows before
    // them are still in name order, so a call costs one pass over the list.
    void SortByName();
    // Every row sorted by Column (names and topics without case, users
    // ascending), ties kept in their order.
    void Sort(TChanSortColumn Column);
    // The first row from Start on (wrapping round to the top when Wrap)
    // whose name begins with Prefix without case; -1 when none.
    int FindNamePrefix(const std::string& Prefix, int Start, bool Wrap) const;
    // Writes the list file (row count, then each name and topic after its
    // length, 32-bit little-endian), replacing FileName. False with Error
    // set when it could not be written.
    bool SaveToFile(const std::string& FileName, std::string& Error) const;

private:
    std::vector<TChanSetting> rows_;
    size_t namedOrder_ = 0; // rows_[0, namedOrder_) are in name order
    uint32_t nextSerial_ = 0;
};

// The [List] filter of a profile.
struct TListFilter {
    int32_t SearchType = 0; // 0 name, 1 topic, 2 name and topic
    std::string Matches;
    bool Hide = false;
    std::string HideMatch;
    bool AlphaNum = true;
    int32_t MinCnt = 1;
    int32_t MaxCnt = 9999;
};

TListFilter LoadListFilter(const TUserProfile& Profile);
// Pattern occurs in Text without case, "?" standing for any one byte.
bool PatternOccurs(const std::string& Pattern, const std::string& Text);
// Whether a LIST reply passes Filter.
bool PassesListFilter(const TListFilter& Filter, const std::string& Name, int32_t Users,
                      const std::string& Topic);
