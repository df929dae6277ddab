/*
 * Runs a line through a profile's filter rules in list order. ApplyFilters tests a rule's enabled
 * flag, scope and words, then changes the caller's colour, kind, action or text and may start a
 * sound, flashing or a status text. Since the text is rewritten in place, a later rule is matched
 * against what the earlier ones left. Sounds and window flashing go through one installed effects
 * object and are skipped when there is none.
 */
#include "core/FilterRules.h"

#include <QRandomGenerator>

#include <vector>

#include "core/Filters.h"
#include "core/Identifiers.h"
#include "rtl/SysUtils.h"
#include "utils/ExtFuncs.h"
#include "utils/Output.h"

namespace {

IFilterEffects* g_effects = nullptr;

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty Text gives one empty piece.
// Callers that don't want them must drop them.
std::vector<std::string> SplitAt(const std::string& Text, char Sep)
{
    std::vector<std::string> r;
    size_t from = 0;
    for (size_t at; (at = Text.find(Sep, from)) != std::string::npos; from = at + 1)
        r.push_back(Text.substr(from, at - from));
    r.push_back(Text.substr(from));
    return r;
}

// The rule's words with their identifiers expanded; empty words left out.
std::vector<std::string> ExpandedWords(const TFilter& Rule)
{
    // The split comes before the expansion, so a comma inside an expanded value does not divide
    // the word.
    std::vector<std::string> r;
    for (const std::string& w : SplitAt(Rule.Words, ',')) {
        std::string e;
        ExpandContextIdentifiers(w, e);
        if (!e.empty())
            r.push_back(e);
    }
    return r;
}

bool ScopeAdmits(const TFilter& Rule, int WindowKind, const std::string& WindowName)
{
    // Empty masks give one empty piece, which equals only an empty window name. With no masks,
    // fsNamedWindows therefore admits no window that has a name, and fsUnnamedWindows admits all
    // of those.
    const auto named = [&] {
        for (const std::string& m : SplitAt(Rule.WindowMasks, ','))
            if (rtl::SameText(m, WindowName))
                return true;
        return false;
    };
    switch (Rule.Scope) {
    case fsAllWindows: return true;
    case fsQueryWindows: return WindowKind == FilterQueryWindow;
    case fsChannelWindows: return WindowKind == FilterChannelWindow;
    case fsDccChatWindows: return WindowKind == FilterDccChatWindow;
    case fsNamedWindows: return named();
    case fsUnnamedWindows: return !named();
    // The scope is a plain byte, so it can hold a value without an enumerator; such a rule applies
    // nowhere.
    default: return false;
    }
}

// The caller must make sure that At + Word.size() does not pass the end of Text. Case is folded
// for A to Z only; other bytes must be equal.
bool SameAt(const std::string& Text, size_t At, const std::string& Word)
{
    for (size_t k = 0; k < Word.size(); ++k) {
        const char w = Word[k];
        if (w == '?')
            continue;
        const char t = Text[At + k];
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(t) != lower(w))
            return false;
    }
    return true;
}

} // namespace

IFilterEffects* SetFilterEffects(IFilterEffects* Effects)
{
    IFilterEffects* old = g_effects;
    g_effects = Effects;
    return old;
}

void FlashWhenMinimised()
{
    if (g_effects)
        g_effects->FlashWhenMinimised();
}

bool FilterWordsMatch(const TFilter& Rule, const std::string& Text)
{
    for (const std::string& w : ExpandedWords(Rule)) {
        int start = -1; // from the first character, without case
        if (WildcardSearch(Text, w, start) > 0)
            return true;
    }
    return false;
}

std::string ReplaceFilterWord(const std::string& Text, const std::string& Word,
                              const std::string& Replacement)
{
    // An empty word would match at every position without moving i forward, and the loop below
    // would not end.
    if (Word.empty())
        return Text;
    std::string r;
    size_t i = 0;
    while (i < Text.size()) {
        // The length test keeps SameAt inside Text. Matches do not overlap and a replacement is
        // not searched again: "aa" replaced by "b" in "aaa" gives "ba".
        if (Text.size() - i >= Word.size() && SameAt(Text, i, Word)) {
            r += Replacement;
            i += Word.size();
        } else {
            r += Text[i++];
        }
    }
    return r;
}

bool ApplyFilters(const TFilterList& List, int WindowKind, const std::string& WindowName,
                  platform::TColor& Colour, int& Action, TLineType& Kind, std::string& Text)
{
    // When no rule acts, Colour, Action and Kind keep the values the caller passed in.
    bool acted = false;
    for (int i = 0; i < List.Count(); ++i) {
        const TFilter& rule = *List.Get(i);
        if (!rule.Enabled || !ScopeAdmits(rule, WindowKind, WindowName) ||
            !FilterWordsMatch(rule, Text))
            continue;
        acted = true;
        // A later rule overwrites Action but not necessarily the rest: after faLineColour, a
        // matching faNothing rule leaves Action at faNothing while Colour and Kind stay as the
        // first rule set them.
        switch (rule.Action) {
        case faHideLine:
            Action = faHideLine;
            break;
        case faLineColour:
            FlashWhenMinimised();
            Colour = rule.Colour;
            Kind = ltHighlight;
            Action = faLineColour;
            break;
        case faHideText:
            for (const std::string& w : ExpandedWords(rule)) {
                // bounded(3) yields 0 to 2, so a word becomes 3 to 5 stars, whatever its length.
                // The number is drawn once per word, so its occurrences in the line all look
                // alike.
                const int stars = 3 + int(QRandomGenerator::global()->bounded(3));
                Text = ReplaceFilterWord(Text, w, std::string(size_t(stars), '*'));
            }
            Action = faHideText;
            break;
        case faDecorateText:
            for (const std::string& w : ExpandedWords(rule))
                Text = ReplaceFilterWord(Text, w, rule.Prefix + w + rule.Suffix);
            Action = faDecorateText;
            break;
        case faEchoActive:
            FlashWhenMinimised();
            Kind = ltHighlight;
            Action = faEchoActive;
            break;
        case faNothing:
            Action = faNothing;
            break;
        default:
            break;
        }
        if (rule.PlaySound && g_effects) {
            if (rule.SoundKind == 1)
                g_effects->PlayWaveFile(rule.SoundFile);
            else
                g_effects->Beep();
        }
        if (rule.Flash)
            SetStatusText(rule.FlashText);
        // This stands outside the switch, so it leaves the loop over the rules. A rule that did
        // not match has already been passed over by continue and cannot stop the run.
        if (rule.StopProcessing)
            break;
    }
    return acted;
}
