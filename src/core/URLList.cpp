#include "core/URLList.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "utils/ExtFuncs.h"
#include "utils/Output.h"

using namespace rtl;

TURL::TURL(TURLList* List) : Owner(List)
{
    if (Owner)
        Owner->Attach(this);
}

TURL::~TURL()
{
    if (Owner)
        Owner->Detach(this);
}

namespace {

// A field as it can be stored: the separator and line breaks (which would
// end the value) become blanks.
std::string StoredField(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c == URLFieldSeparator || c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return r;
}

} // namespace

std::string TURLList::EncodeEntry(const TURL& URL)
{
    // The whole number of days; the time of day is not kept.
    double days = std::trunc(URL.Date);
    std::string date = (days >= -2147483648.0 && days <= 2147483647.0)
                           ? IntToStr(int64_t(days))
                           : std::string("0");
    std::string s = StoredField(URL.Title);
    s += URLFieldSeparator;
    s += StoredField(URL.URL);
    s += URLFieldSeparator;
    s += StoredField(URL.From);
    s += URLFieldSeparator;
    s += date;
    return s;
}

void TURLList::DecodeEntry(const std::string& Value, TURL& URL)
{
    TStringList fields;
    SplitText(Value, std::string(1, URLFieldSeparator), fields);
    auto field = [&](int i) { return i < fields.Count() ? fields[i] : std::string(); };
    URL.Title = field(0);
    URL.URL = field(1);
    URL.From = field(2);
    URL.Date = StrToIntDef(field(3), 0);
}

TURLList::TURLList() = default;

// The entries leave through Detach while the index still stands.
TURLList::~TURLList() { Clear(); }

TIniFile& TURLList::IniFor(const std::string& Name) const
{
    if (!ini_ || ini_->FileName() != Name)
        ini_ = std::make_unique<TIniFile>(Name, true);
    return *ini_;
}

void TURLList::LoadFromFile(const std::string& FileName)
{
    // An existing file spelt in another case is the one to use.
    fileName_ = FileName.empty() || FileExists(FileName) ? FileName : FindPathNoCase(FileName);
    nextKey_ = 0;
    if (fileName_.empty() || !FileExists(fileName_))
        return;
    TStringList values;
    try {
        IniFor(fileName_).ReadSectionValues(URLListSection, values);
    } catch (const Exception&) {
        return;  // an unreadable file adds nothing
    }
    for (int i = 0; i < values.Count(); ++i) {
        TURL* url = new TURL(this);
        DecodeEntry(values.ValueFromIndex(i), *url);
    }
}

void TURLList::SaveToFile(const std::string& FileName) const
{
    TIniFile& ini = IniFor(FileName);
    TIniBatch batch(ini);
    nextKey_ = 0; // the keys are written anew
    ini.EraseSection(URLListSection);
    for (int i = 0; i < Count(); ++i)
        ini.WriteString(URLListSection, IntToStr(i), EncodeEntry(*items_[size_t(i)]));
}

void TURLList::Detach(const TURL* AItem)
{
    if (AItem && AItem->indexed_) {
        const auto it = titles_.find(AItem->indexedTitle_);
        if (it != titles_.end() && --it->second == 0)
            titles_.erase(it);
        --indexed_;
    }
    TItemList<TURL>::Detach(AItem);
}

bool TURLList::HasTitle(const std::string& Title)
{
    // Entries only ever join at the end: the ones not indexed are the last.
    for (; indexed_ < Count(); ++indexed_) {
        TURL* u = items_[size_t(indexed_)];
        u->indexedTitle_ = LowerCase(u->Title);
        u->indexed_ = true;
        ++titles_[u->indexedTitle_];
    }
    return titles_.count(LowerCase(Title)) != 0;
}

bool TURLList::AddURL(const std::string& Title, const std::string& URL, const std::string& From,
                      TDateTime Date)
{
    if (HasTitle(Title))
        return false;
    if (Count() >= MaxEntries) {
        if (!std::exchange(fullReported_, true))
            EchoActive("* The URL Catcher holds " + IntToStr(MaxEntries) + " addresses: new ones are not kept",
                       ltInfo);
        return false;
    }
    TURL* url = nullptr;
    try {
        url = new TURL(this);
        url->Title = Title;
        url->URL = URL;
        url->From = From;
        url->Date = Date;
        AppendToFile(url);
    } catch (const std::exception&) {
        delete url;
        return false;
    }
    return true;
}

void TURLList::AppendToFile(const TURL* URL) const
{
    if (!URL || fileName_.empty())
        return;
    TIniFile& ini = IniFor(fileName_);
    // The key of the new entry's index; a key in use keeps its entry.
    int key = std::max({Count() - 1, nextKey_, 0});
    while (ini.ValueExists(URLListSection, IntToStr(key)))
        ++key;
    ini.AppendString(URLListSection, IntToStr(key), EncodeEntry(*URL));
    nextKey_ = key + 1;
}
