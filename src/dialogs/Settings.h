// TSetting and TSettingList: named files a page offers by title (the
// colour themes of the profiles folder). An item adds itself to its list
// when made and removes itself when freed; the list frees what it holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rtl/System.h"

class TSettingList;

class TSetting : public rtl::TObject {
    RTL_CLASS(TSetting, rtl::TObject)
public:
    TSetting(TSettingList& Owner, std::string Title, std::string FileName);
    TSetting(const TSetting&) = delete;
    TSetting& operator=(const TSetting&) = delete;
    ~TSetting() override;

    std::string Title;
    std::string FileName;
    TSettingList* Owner() const { return owner_; }

private:
    TSettingList* owner_;
};

class TSettingList : public rtl::TObject {
    RTL_CLASS(TSettingList, rtl::TObject)
public:
    TSettingList() = default;
    TSettingList(const TSettingList&) = delete;
    TSettingList& operator=(const TSettingList&) = delete;
    ~TSettingList() override { Clear(); }

    int Count() const { return int(items_.size()); }
    // Raises rtl::EListError outside 0 .. Count - 1.
    TSetting* GetItem(int Index) const;
    // The first item whose title equals Title without regard to case;
    // nullptr when there is none.
    TSetting* FindByTitle(std::string_view Title) const;
    // Frees every item.
    void Clear();

private:
    friend class TSetting;
    std::vector<TSetting*> items_;
};
