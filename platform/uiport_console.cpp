/*
 * Implements the command-line UI port. Every message or question becomes one line written through
 * say to out_, and each question returns its refusing answer at once without reading any input.
 * withTitle puts a non-empty title before the text with ": ", and message adds a leading word for
 * warnings and errors only.
 */
#include "platform/uiport_console.h"

#include "platform/uiport.h"

namespace platform {

void ConsoleUi::say(const QString& line) {
    // A null out_ makes every method silent, but each still returns its fixed answer.
    if (!out_) return;
    // The line is written in the local 8-bit encoding, then ended and flushed at once, so it
    // appears before the caller goes on.
    const QByteArray b = line.toLocal8Bit();
    std::fwrite(b.constData(), 1, size_t(b.size()), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

namespace {
QString withTitle(const QString& title, const QString& text) {
    return title.isEmpty() ? text : title + QStringLiteral(": ") + text;
}
// Information, Question and None fall to the default and print no prefix. For example, a Warning
// titled "Save" with the text "Disk full" prints "Warning: Save: Disk full".
const char* iconWord(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Warning: return "Warning: ";
    case MsgIcon::Critical: return "Error: ";
    default: return "";
    }
}
} // namespace

void ConsoleUi::message(const QString& text, const QString& title, MsgIcon icon) {
    say(QLatin1String(iconWord(icon)) + withTitle(title, text));
}

bool ConsoleUi::askYesNo(const QString& text, const QString& title) {
    say(withTitle(title, text) + QStringLiteral(" [answered No]"));
    return false;
}

bool ConsoleUi::askOkCancel(const QString& text, const QString& title) {
    say(withTitle(title, text) + QStringLiteral(" [answered Cancel]"));
    return false;
}

std::optional<QString> ConsoleUi::inputBox(const QString& prompt, const QString& title,
                                           const QString&) {
    say(withTitle(title, prompt) + QStringLiteral(" [cancelled]"));
    return std::nullopt;
}

QString ConsoleUi::openFileDialog(const QString& title, const QString&, const QString&) {
    say(withTitle(title, QStringLiteral("no file can be chosen on the command line")));
    return QString();
}

QString ConsoleUi::saveFileDialog(const QString& title, const QString&, const QString&) {
    say(withTitle(title, QStringLiteral("no file can be chosen on the command line")));
    return QString();
}

bool ConsoleUi::openInViewer(const QString&) { return false; }

QString ConsoleUi::desktopFolder() { return desktopOrHome(); }

} // namespace platform
