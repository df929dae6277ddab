// The per-session expander of dollar identifiers in user texts (log file
// names, nick-list colour masks): a text is expanded word by word; a word
// "$name" or "$name(argument)" is replaced by the value of that identifier,
// and "$+" joins the words on either side without a blank. Every value is
// inserted as it is: nothing an identifier yields is expanded again.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/System.h"

class TServer;

// Computes a built-in identifier: Args is the text in its parentheses,
// TextSoFar what the expansion has produced before it.
using TIdentifierHandler = std::function<void(TServer* Server, const std::string& Args,
                                              const std::string& TextSoFar, std::string& Value)>;

struct TIdentifier {
    std::string Name;  // lower case
    std::string Value; // of a plain variable
    TIdentifierHandler Handler; // empty for a plain variable
};

class TIdentifierList : public rtl::TObject {
    RTL_CLASS(TIdentifierList, rtl::TObject)
public:
    // Registers the built-in identifiers: del, date, adate, network, server,
    // me, nick, chan.
    explicit TIdentifierList(TServer* Server);

    TServer* Server = nullptr;

    // Find the entry of that name or append a new one; the name is stored
    // in lower case. SetValue turns a built-in identifier of that name into
    // a plain variable.
    TIdentifier* AddHandler(const std::string& Name, TIdentifierHandler Handler);
    TIdentifier* SetValue(const std::string& Name, const std::string& Value);
    // The first entry of that name (without case); null when none.
    TIdentifier* FindIdentifier(const std::string& Name);
    // Raises rtl::EListError outside the list.
    TIdentifier* GetIdentifier(int Index);
    int Count() const { return int(items_.size()); }

    // Value of Token ("$name" or "$name(args)"); a token without an entry
    // is given back unchanged.
    void Evaluate(const std::string& Token, const std::string& TextSoFar, std::string& Value);

private:
    TIdentifier* FindOrAdd(const std::string& Name);
    std::vector<std::unique_ptr<TIdentifier>> items_;
};

class TMScript : public rtl::TObject {
    RTL_CLASS(TMScript, rtl::TObject)
public:
    explicit TMScript(TServer* Server);

    TServer* Server = nullptr;
    std::unique_ptr<TIdentifierList> Identifiers;
    rtl::TStringList Words;

    static bool IsIdentifier(const std::string& Word) { return !Word.empty() && Word[0] == '$'; }
    void Expand(const std::string& Text, std::string& Result);
    // Sets a plain variable; never raises.
    void SetVariable(const std::string& Name, const std::string& Value);
};

// Text with one Separator appended, cut at each Separator (two in a row give
// an empty word). A word starting with "$" that holds "(" and no ")" takes
// the following words, each after one blank, up to and including the first
// that holds ")" (or to the end).
void SplitWords(const std::string& Text, char Separator, rtl::TStrings& List);
