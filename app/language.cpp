/*
 * Finds, reads and checks the language dictionary files in the program folder, installs the one in
 * use, and lists the languages available. readDictionary resolves a code to a file by its exact
 * name, then by a case-insensitive match, and reads it within a size cap; it counts as Loaded only
 * when the table is complete. startupDictionary, changeLanguage and settleLanguage act on that
 * status, and the first two also reload the expert texts from the new dictionary. Caption font
 * sizes and one label are recomputed from dictionary texts.
 */
#include "app/language.h"

#include "core/cp1252.h"
#include "core/filenames.h"
#include "core/paths.h"
#include "platform/fileexist.h"
#include "platform/uiport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace app {

namespace {

const QLatin1String kSuffix(".dictionary");

// A dictionary is some tens of kilobytes; these bounds keep a foreign or
// damaged file from exhausting memory. Lines past kMaxEntries are never read
// by the program (it uses entries 0..270) and are not kept.
constexpr qint64 kMaxDictionaryBytes = 64LL * 1024 * 1024;
constexpr qsizetype kMaxEntries = 65536;

// A code holding a slash could reach outside the folder, so such codes, empty ones and those with
// a NUL find no file.
bool usableCode(const QString& code) {
    return !code.isEmpty() && !code.contains(QLatin1Char('/')) && !code.contains(QChar(0));
}

// Splits on LF and drops one CR before it, decoding each line as code page 1252. A final newline
// adds no empty entry, since the loop stops once start reaches the end. For example,
// "a\r\n\r\nb\n" gives "a", "" and "b".
QStringList splitEntries(const QByteArray& bytes) {
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    while (start < n && out.size() < kMaxEntries) {
        qsizetype nl = bytes.indexOf('\n', start);
        if (nl < 0) nl = n;
        qsizetype end = nl;
        if (end > start && bytes[end - 1] == '\r') --end;
        out.append(core::fromCp1252(bytes.mid(start, end - start)));
        start = nl + 1;
    }
    return out;
}

// Incomplete states the count found, singular for one, for example "the file has 1 line, N are
// needed", where N is kCompleteSize.
QString reasonText(const DictRead& r) {
    switch (r.status) {
    case DictStatus::Loaded: return QString();
    case DictStatus::Missing: return QStringLiteral("the file was not found");
    case DictStatus::Unreadable:
        return r.error.isEmpty() ? QStringLiteral("the file could not be read") : r.error;
    case DictStatus::Incomplete:
        if (r.table.size() == 0) return QStringLiteral("the file is empty");
        return QStringLiteral("the file has %1 %2, %3 are needed")
            .arg(r.table.size())
            .arg(r.table.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
            .arg(core::Dictionary::kCompleteSize);
    }
    return QString();
}

} // namespace

QString fatalDictionaryMessage() {
    return QStringLiteral(
        "Unable to locate or read dictionary file. Please reinstall software. Terminating program.");
}

// The expert texts are kCount consecutive entries starting at kFirstEntry, and each starts as not
// applying.
ExpertTexts loadExpertTexts(const core::Dictionary& d) {
    ExpertTexts e;
    e.texts.reserve(ExpertTexts::kCount);
    e.applies.reserve(ExpertTexts::kCount);
    for (int i = 0; i < ExpertTexts::kCount; ++i) {
        e.texts.append(d.text(ExpertTexts::kFirstEntry + i));
        e.applies.append(false);
    }
    return e;
}

QString findDictionaryFile(const QString& folder, const QString& code) {
    if (!usableCode(code)) return QString();
    const QString name = code + kSuffix;
    const QString exact = QDir(folder).filePath(name);
    // Any check result other than Absent returns the exact path, so an unreadable file is reported
    // by the reader as Unreadable rather than replaced by a differently cased one.
    if (platform::checkFile(exact) != platform::FileCheck::Absent) return exact;
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QString& n : names) {
        if (n.compare(name, Qt::CaseInsensitive) != 0) continue;
        const QString p = QDir(folder).filePath(n);
        if (platform::checkFile(p) == platform::FileCheck::Present) return p;
    }
    return QString();
}

DictRead readDictionaryFile(const QString& path) {
    DictRead r;
    r.path = path;
    const platform::FileRead file = platform::readRegularFile(path, kMaxDictionaryBytes);
    switch (file.check) {
    case platform::FileCheck::Absent:
        r.status = DictStatus::Missing;
        return r;
    case platform::FileCheck::Error:
        r.status = DictStatus::Unreadable;
        // A file over the 64 MiB cap gets its own reason in place of the platform's error text.
        r.error = file.tooLarge ? QStringLiteral("the file is too large to be a dictionary") : file.error;
        return r;
    case platform::FileCheck::Present:
        break;
    }
    const QByteArray& data = file.bytes;
    r.table = core::Dictionary(splitEntries(data));
    // The lines are kept even when there are too few, so the caller can report how many were
    // found.
    r.status = r.table.isComplete() ? DictStatus::Loaded : DictStatus::Incomplete;
    return r;
}

DictRead readDictionary(const QString& folder, const QString& code) {
    const QString path = findDictionaryFile(folder, code);
    // When no file is found the path stays empty, and changeLanguage then builds the shown name
    // from the code.
    if (path.isEmpty()) {
        DictRead r;
        r.status = DictStatus::Missing;
        return r;
    }
    return readDictionaryFile(path);
}

LanguageList languageList(const QString& folder, const QString& code) {
    LanguageList list;
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QString& n : names) {
        if (!n.endsWith(kSuffix, Qt::CaseSensitive)) continue;
        const QString stem = n.chopped(kSuffix.size());
        // Stems that are empty or hold CR, LF or tab are left out of the list.
        if (stem.isEmpty() || stem.contains(QLatin1Char('\n')) || stem.contains(QLatin1Char('\r')) ||
            stem.contains(QLatin1Char('\t')))
            continue;
        if (platform::checkFile(QDir(folder).filePath(n)) != platform::FileCheck::Present) continue;
        if (stem == code) list.selected = int(list.items.size());
        list.items.append(stem);
    }
    if (list.selected < 0 && !list.items.isEmpty()) list.selected = 0;
    return list;
}

void settleLanguage(ConfigRead& read, const QString& folder) {
    const QString shipped = defaultConfig().languageCode;
    const QString code = read.config.languageCode;
    // The shipped language is accepted here without its dictionary being read.
    if (code == shipped) return;
    // A dictionary that cannot be used (empty, cut short, unreadable) counts
    // as not installed: the shipped language stands in.
    const DictRead dict = readDictionary(folder, code);
    if (dict.status == DictStatus::Loaded) return;
    read.config.languageCode = shipped;
    const QString what =
        dict.status == DictStatus::Missing
            ? QStringLiteral("whose dictionary is not installed")
            : QStringLiteral("whose dictionary %1 cannot be used (%2)")
                  .arg(core::escapedName(QFileInfo(dict.path).fileName()), reasonText(dict));
    const QString why = QStringLiteral("line 4 of config.txt names a language ") + what;
    // Only a Complete or Partial read is lowered to Partial, keeping the first error; the note is
    // added whatever the status.
    if (read.status == ConfigStatus::Complete || read.status == ConfigStatus::Partial) {
        if (read.error.isEmpty()) read.error = why;
        read.status = ConfigStatus::Partial;
        read.defaulted << QStringLiteral("the language");
    }
    read.notes << QStringLiteral("line 4 of config.txt (\"%1\") names a language %2: language %3 taken")
                      .arg(core::escapedName(code), what, shipped);
}

void settleLanguage(ConfigRead& read) { settleLanguage(read, core::programFolder()); }

bool startupDictionary(const QString& code, ExpertTexts& expert, LanguageList* list) {
    const QString folder = core::programFolder();
    DictRead r = readDictionary(folder, code);
    if (r.status != DictStatus::Loaded) {
        platform::ui().message(fatalDictionaryMessage());
        return false;
    }
    // The dictionary must be installed before loadExpertTexts, which reads core::dictionary(), not
    // r.
    core::setDictionary(std::move(r.table));
    if (list) *list = languageList(folder, code);
    expert = loadExpertTexts(core::dictionary());
    return true;
}

LanguageChange changeLanguage(const QString& newCode, Config& config, ExpertTexts& expert) {
    LanguageChange c;
    const QString folder = core::programFolder();
    DictRead r = readDictionary(folder, newCode);
    // On failure the config and the dictionary stay as they were, and the warning is both shown
    // and returned.
    if (r.status != DictStatus::Loaded) {
        c.list = languageList(folder, config.languageCode);
        const QString file = r.path.isEmpty() ? newCode + kSuffix : QFileInfo(r.path).fileName();
        c.message = QStringLiteral("Unable to load the dictionary file \"%1\": %2. "
                                   "The language stays %3.")
                        .arg(file, reasonText(r), config.languageCode);
        platform::ui().message(c.message, QString(), platform::MsgIcon::Warning);
        return c;
    }
    // The outgoing dictionary is kept in the result, so captions built from its texts can still be
    // matched after the switch.
    c.previous = core::dictionary();
    core::setDictionary(std::move(r.table));
    config.languageCode = newCode;
    expert = loadExpertTexts(core::dictionary());
    c.list = languageList(folder, newCode);
    saveConfigOrSay(config);  // a failed write is said; the new language stays in use
    c.changed = true;
    return c;
}

const QList<FontRule>& captionFontRules() {
    static const QList<FontRule> rules = {
        {"clrEUbtn", 127, 12, 10, 5},      {"euChartBtn", 131, 12, 10, 12},
        {"oneShotAbtn", 184, 10, 7, 8},    {"oneShotVbtn", 184, 10, 7, 8},
        {"PavgHistBtn", 188, 10, 8, 19},   {"setTimeAutoBtn", 35, 12, 7, 14},
        {"tsDataBtn", 36, 10, 7, 24},      {"VavgHistBtn", 195, 10, 8, 21},
    };
    return rules;
}

// A text longer than the limit gets the smaller size; a text of exactly the limit still gets the
// larger one.
double fontSizeFor(const FontRule& rule, const QString& text) {
    return text.size() > rule.limit ? rule.smaller : rule.larger;
}

double captionFontSize(const QString& control, const core::Dictionary& d) {
    for (const FontRule& r : captionFontRules())
        if (control == QLatin1String(r.control)) return fontSizeFor(r, d.text(r.entry));
    return 0;
}

QString relabelEnergyLabel(const QString& caption, const core::Dictionary& oldDict,
                           const core::Dictionary& newDict) {
    if (caption.isEmpty() || !caption.contains(QLatin1Char(':'))) return caption;
    const QString battery = oldDict.text(91) + QStringLiteral(": ");
    const QString energy = oldDict.text(90) + QStringLiteral(": ");
    // A caption starting with old entry 90 plus ": ", and not with old entry 91 plus ": ", keeps
    // everything from its colon on under new entry 90. mid starts two characters back so that the
    // ": " survives.
    if (!caption.startsWith(battery) && oldDict.size() > 90 && caption.startsWith(energy))
        return newDict.text(90) + caption.mid(energy.size() - 2);
    // Any other caption becomes new entry 91 plus only the text between its first and second
    // colons; "A: 5: x" becomes entry 91 followed by ": 5".
    const QStringList pieces = caption.split(QLatin1Char(':'));
    return newDict.text(91) + QLatin1Char(':') + pieces.at(1);
}

} // namespace app
