#pragma once
// The language dictionary: one entry per line of "<code>.dictionary" in the
// program folder (entry k is line k + 1, Windows-1252, CR LF or LF), the
// language list of the files beside the program, the Expert Analysis texts
// (entries 215..270) and the change of language.
//
// A dictionary is read into a new table and put in use (core::setDictionary)
// only when it is complete (271 lines or more). At start-up any failure is
// fatal; a failed change of language keeps the language in use and says so.
#include "app/config.h"
#include "core/dictionary.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace app {

// Shown (OK only, no title) when the start-up dictionary cannot be used; the
// program then ends.
QString fatalDictionaryMessage();

// The findings' texts and their marks; the window owns one of these.
struct ExpertTexts {
    static constexpr int kFirstEntry = 215;
    static constexpr int kCount = 56;
    QStringList texts;    // kCount texts: entries 215..270
    QList<bool> applies;  // kCount marks, all false after every load
};

// Copies entries 215..270 and recreates the marks, all false. A table too
// short for an entry leaves that text empty (callers load only complete tables).
ExpertTexts loadExpertTexts(const core::Dictionary& d);

enum class DictStatus {
    Loaded,      // complete: 271 lines or more
    Missing,     // no such file (or only a folder, a hidden or a special file)
    Unreadable,  // present but could not be examined, opened or read
    Incomplete   // fewer than 271 lines (an empty file included)
};

struct DictRead {
    DictStatus status = DictStatus::Missing;
    core::Dictionary table;  // the lines read (also when Incomplete)
    QString path;            // the file found, when one was
    QString error;           // a short English reason for the failure
};

// The dictionary file of `code` in `folder`: "<code>.dictionary" found in the
// folder's listing, exact name first, else without regard to letter case.
// Empty when none; a code holding '/' never names a file.
QString findDictionaryFile(const QString& folder, const QString& code);

// Reads without putting anything in use. Files larger than 64 MB are refused
// as unreadable.
DictRead readDictionary(const QString& folder, const QString& code);
DictRead readDictionaryFile(const QString& path);

// The language list: the names in `folder` ending in ".dictionary" (exact
// case; folders, hidden and special files and names holding a line break or
// TAB are left out), without that ending, sorted by name without regard to
// case. `selected` is the item equal to `code` (exact case), else 0; -1 for
// an empty list.
struct LanguageList {
    QStringList items;
    int selected = -1;
};
LanguageList languageList(const QString& folder, const QString& code);

// The language config.txt names, when its dictionary is installed in
// `folder` and complete; otherwise (no such file, or one that is empty, cut
// short or unreadable) the language the program ships, and `read` notes the
// value as one that took its default (the one config message says so, with
// the file and why it cannot be used). Only the shipped language's own
// dictionary is left for the load to refuse.
void settleLanguage(ConfigRead& read, const QString& folder);
void settleLanguage(ConfigRead& read);  // in core::programFolder()

// Start-up load from core::programFolder(): on success the table is put in
// use, `expert` is reloaded and `list` filled (when given); on any failure
// the fatal message is shown through platform::ui() and false is returned:
// the caller ends the program (no window).
bool startupDictionary(const QString& code, ExpertTexts& expert, LanguageList* list = nullptr);

// A change of language picked in the language list (the window ignores the
// pick while the list is disabled and empties the list first).
struct LanguageChange {
    bool changed = false;  // the new language is in use (config.txt written, or its failure said)
    LanguageList list;     // the items to put back, with the language in use selected
    QString message;       // the text shown when the change failed
    core::Dictionary previous;  // the table in use before a successful change
};
// On success: the new table is put in use, config.languageCode is set,
// `expert` reloaded (marks cleared), config.txt written (saveConfigOrSay: a
// failed write is said and the language stays in use). On failure nothing
// changes, config.txt is not written, and a message naming the file is shown
// through platform::ui().
LanguageChange changeLanguage(const QString& newCode, Config& config, ExpertTexts& expert);

// Font sizes of the caption table that depend on the length of a text: the
// larger size, lowered to the smaller one when the entry is longer than
// `limit` characters.
struct FontRule {
    const char* control;
    int entry;
    double larger;
    double smaller;
    int limit;
};
const QList<FontRule>& captionFontRules();
double fontSizeFor(const FontRule& rule, const QString& text);
// The size for the named control from dictionary `d`; 0 when the control
// has no such rule.
double captionFontSize(const QString& control, const core::Dictionary& d);

// EUlbl after a change of language. An empty caption stays empty. The
// clock-battery text (entry 91 ": " reading) becomes the new entry 91, ":"
// and the piece between the first and the second ":". The energy-count text
// (the old entry 90, ": ", a date and time) keeps its whole date and time
// under the new entry 90. A caption without ":" is left as it is.
QString relabelEnergyLabel(const QString& caption, const core::Dictionary& oldDict,
                           const core::Dictionary& newDict);

} // namespace app
