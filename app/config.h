#pragma once
// config.txt: four lines "value<TAB>;comment" in Windows-1252 with CR LF.
//   1  COM port text (the caption of the hidden COMlbl)   ;COM Port
//   2  True/False  banner display                         ;Banner Display Toggle
//   3  True/False  COM port settings check                ;Perform COM Port Settings Check
//   4  language code (stem of the .dictionary file)       ;Language
//   5  device path typed for the COM port (optional)      ;COM Device Path
// The fifth line is written only when a device path is set; a reader that
// finds none, or one that is not a valid device path, keeps no path.
// Blanks around a value are dropped. A value that cannot be read (a line
// missing or empty, a flag that is neither True nor False, a COM port
// outside 1..256, a language code that cannot name a file, or one whose
// dictionary is not installed: settleLanguage) takes its default, so a
// broken file never stops the program; the window says so once
// (configDefaultsText), the command line on one stderr line
// (configNotesLine).
// Read from core::configReadPath(), written to core::configWritePath().
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace app {

struct Config {
    QString comPortText = QStringLiteral("1");
    bool bannerShown = true;
    bool performComCheck = true;
    QString languageCode = QStringLiteral("EN");
    QString comDevicePath;  // empty: the port's usual device

    bool operator==(const Config&) const = default;
};

// The settings when config.txt does not exist.
inline Config defaultConfig() { return Config{}; }

enum class ConfigStatus {
    Missing,    // no file: defaultConfig(), nothing written
    Complete,   // four values read (a fifth line is optional)
    Partial,    // some values could not be read and took their defaults
    Unreadable  // the file exists but could not be opened or read: defaultConfig()
};

struct ConfigRead {
    Config config;
    ConfigStatus status = ConfigStatus::Missing;
    QString error;          // the first thing that went wrong, for Partial and Unreadable
    QStringList defaulted;  // the settings that took their defaults, in line order
    // For the command line, which shows no window: each value not read as
    // written, quoted, with why and what was taken (a COM port with words
    // after its number included, which is read as that number).
    QStringList notes;
};

// The command line's one line for config.txt at `path`: the values it could
// not read and the defaults taken (ConfigRead::notes); empty when there are
// none.
QString configNotesLine(const ConfigRead& r, const QString& path);

// The one message the window shows for a config.txt that was Partial or
// Unreadable: it names the file, says why and which settings took their
// defaults, and that the file is rewritten at the next change. Empty when
// the file was read whole or is missing.
QString configDefaultsText(const ConfigRead& r, const QString& path);

// Reads config.txt from core::configReadPath().
ConfigRead loadConfig();
// Reads the given file. A file that cannot be examined at all counts as
// Unreadable. The COM port check is applied in every case.
ConfigRead loadConfigFrom(const QString& path);
// Parses the bytes of a config.txt.
ConfigRead parseConfig(const QByteArray& bytes);

// The COM port text as kept: unchanged when the number at its start lies in
// 1..256 (fractions included, "3.5" stays), otherwise "1".
QString checkedComPortText(const QString& text);
// The numeric value of a COM port text: the number at its start, leading
// blanks skipped; 0 when it does not start with a number.
double comPortValue(const QString& text);

// True for a device path config.txt can hold: a valid device path
// (platform::isValidComDevicePath) whose every character Windows-1252 has.
bool storableComDevicePath(const QString& path);

// The exact bytes saveConfig writes.
QByteArray configBytes(const Config& c);
// Writes config.txt to core::configWritePath() through a temporary file and
// a rename. False (with *error) on any failure; the old file stays whole.
bool saveConfig(const Config& c, QString* error = nullptr);
bool saveConfigTo(const QString& path, const Config& c, QString* error = nullptr);
// saveConfig for the window's callers (Save in COM setup, a change of
// language): a failure is said once through the UI port
// (configNotSavedText); the settings in memory stay in use either way.
bool saveConfigOrSay(const Config& c);
QString configNotSavedText(const QString& why);

} // namespace app
