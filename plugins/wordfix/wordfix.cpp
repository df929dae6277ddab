/*
 * wordfix - corrects typing slips in the input line as you type.
 *
 * When a word ends in a chat window's input line (a space, a punctuation
 * mark, or Enter before the line is sent), the word just typed is looked
 * up in the word list and replaced by its correction, keeping its case:
 * "teh " becomes "the ", "Teh" "The", "TEH" "THE". Lines that start with
 * "/" are commands and stay as typed, and so do words glued to something
 * before them ("#teh", "@teh").
 *
 * The word list: the built-in list below, then the file "wordfix.txt"
 * beside this plug-in when there is one, a line "wrong=right" per word
 * ("#" starts a comment line), read at load; its entries replace built-in
 * ones of the same word.
 *
 * The input-line notifications say when a key goes to the line; the
 * plug-in interface has no call that edits the line, so the plug-in edits
 * the focused input line through Qt, in the client's own process.
 */
#include "PluginBase.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>

#include <dlfcn.h>

namespace {

constexpr qint64 kMaxListBytes = 256 * 1024;
constexpr int kMaxEntries = 10000;
constexpr int kMaxWord = 64;
constexpr int kMaxCorrection = 128;
constexpr uint16_t kVkReturn = 13;

const char* const kBuiltIn[][2] = {
    {"teh", "the"},         {"adn", "and"},           {"nad", "and"},         {"taht", "that"},
    {"thier", "their"},     {"recieve", "receive"},   {"recieved", "received"}, {"beleive", "believe"},
    {"wierd", "weird"},     {"seperate", "separate"}, {"definately", "definitely"}, {"occured", "occurred"},
    {"untill", "until"},    {"becuase", "because"},   {"wich", "which"},      {"whcih", "which"},
    {"alot", "a lot"},      {"tommorow", "tomorrow"}, {"tomorow", "tomorrow"}, {"accross", "across"},
    {"goverment", "government"}, {"realy", "really"}, {"thnx", "thanks"},     {"freind", "friend"},
    {"knwo", "know"},       {"jsut", "just"},         {"waht", "what"},       {"yuo", "you"},
};

KvHostTable host;
QHash<QString, QString> g_words;

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('\''); }

// A word may follow only these (or the start of the line).
bool MayPrecede(QChar c) { return c.isSpace() || c == QLatin1Char('(') || c == QLatin1Char('"'); }

bool EndsWord(uint8_t c) { return c == ' ' || (c && strchr(".,;:!?)\"", c)); }

void Add(const QString& wrong, const QString& right)
{
    const QString key = wrong.trimmed().toLower();
    const QString value = right.trimmed();
    if (key.isEmpty() || value.isEmpty() || key.size() > kMaxWord || value.size() > kMaxCorrection)
        return;
    for (QChar c : key)
        if (!IsWordChar(c))
            return;
    for (QChar c : value)
        if (c.category() == QChar::Other_Control)
            return;
    if (g_words.size() < kMaxEntries || g_words.contains(key))
        g_words.insert(key, value);
}

QString OwnFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname)
        return {};
    // Loaded through its descriptor: the name is a link to the file.
    const QString path = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

void LoadWords()
{
    g_words.clear();
    for (const auto& entry : kBuiltIn)
        Add(QString::fromLatin1(entry[0]), QString::fromLatin1(entry[1]));
    QFile file(OwnFolder() + QStringLiteral("wordfix.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.read(kMaxListBytes);
    for (const QByteArray& raw : data.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('#')) || eq <= 0)
            continue;
        Add(line.left(eq), line.mid(eq + 1));
    }
}

// The correction in the case of Typed.
QString InCaseOf(const QString& typed, const QString& correction)
{
    if (typed.size() > 1 && typed == typed.toUpper() && typed != typed.toLower())
        return correction.toUpper();
    if (typed.at(0).isUpper())
        return correction.at(0).toUpper() + correction.mid(1);
    return correction;
}

// Corrects the word that ends at the caret of the focused input line.
void FixWordBeforeCaret()
{
    auto* edit = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    if (!edit || edit->isReadOnly())
        return;
    QTextCursor caret = edit->textCursor();
    if (caret.hasSelection() || edit->toPlainText().startsWith(QLatin1Char('/')))
        return;
    const QString line = caret.block().text();
    const int end = caret.positionInBlock();
    int start = end;
    while (start > 0 && IsWordChar(line.at(start - 1)))
        --start;
    if (start == end || (start > 0 && !MayPrecede(line.at(start - 1))))
        return;
    const QString typed = line.mid(start, end - start);
    const auto found = g_words.constFind(typed.toLower());
    if (found == g_words.constEnd())
        return;
    QTextCursor word = caret;
    word.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, end - start);
    word.insertText(InCaseOf(typed, found.value()));
}

void Start(int32_t, const KvHostTable* table, KvHookBlock*, KvLoadAnswers* answers)
{
    host = *table;
    static const KvGuid guid = {0x2f9c7d13, 0x5b0a, 0x4c62, {0x8e, 0x17, 0x57, 0x4f, 0x52, 0x44, 0x46, 0x58}};
    KvAnswer(answers, "Kelvarn Word Fixer", "Word Fixer", "Corrects typing slips as you type", 0, 0, guid);
    LoadWords();
}

} // namespace

extern "C" {

KV_DEFINE_LOAD(Start)

void Execute(void) {}
void ShowAbout(void)
{
    if (host.EchoActive)
        host.EchoActive(QStringLiteral("* Kelvarn Word Fixer corrects %1 words as you type; add your own to wordfix.txt "
                                       "in the Plugins folder, a line \"wrong=right\" each")
                            .arg(g_words.size())
                            .toUtf8()
                            .constData(),
                        3);
}
void Unload(void)
{
    g_words.clear();
    host = KvHostTable{};
}
void Configure(void) {}

int32_t Converse(int32_t Code, void** Data)
{
    if (!Data || !*Data)
        return 0;
    if (Code == KV_CV_INPUTKEYPRESS) {
        const auto* press = static_cast<const KvInputKeyPress*>(*Data);
        if (EndsWord(press->Char) && !(press->Shift & (KV_SS_CTRL | KV_SS_ALT)))
            FixWordBeforeCaret();
    } else if (Code == KV_CV_INPUTKEYDOWN) {
        const auto* down = static_cast<const KvInputKeyDown*>(*Data);
        if (down->Key == kVkReturn)
            FixWordBeforeCaret();
    }
    return 0;
}

} // extern "C"
