/*
 * Implements the test UI port. Each override appends one Call record to calls, then answers from
 * its own deque through take, or from the matching default field once that deque is empty. callsOf
 * and messages filter that record and keep the order of the calls. ScopedUi installs a port in its
 * constructor and puts back the previous one in its destructor, so nested guards restore correctly
 * only when they end in reverse order.
 */
#include "platform/uiport_scripted.h"

#include "platform/uiport_qt.h"

namespace platform {

namespace {
// Moves the front answer out and pops it, so each queued answer is used once; the fallback is
// copied every time and is never used up.
template <typename T>
T take(std::deque<T>& q, const T& fallback) {
    if (q.empty()) return fallback;
    T v(std::move(q.front()));
    q.pop_front();
    return v;
}
} // namespace

QList<ScriptedUi::Call> ScriptedUi::callsOf(Kind kind) const {
    QList<Call> out;
    for (const Call& c : calls)
        if (c.kind == kind) out.append(c);
    return out;
}

QStringList ScriptedUi::messages() const {
    QStringList out;
    for (const Call& c : calls)
        if (c.kind == Kind::Message) out.append(c.text);
    return out;
}

void ScriptedUi::message(const QString& text, const QString& title, MsgIcon icon) {
    // Message records leave extra and filter empty.
    calls.append({Kind::Message, text, title, icon, {}, {}});
}

bool ScriptedUi::askYesNo(const QString& text, const QString& title) {
    // Questions record MsgIcon::Question whatever icon the caller would have wanted.
    calls.append({Kind::YesNo, text, title, MsgIcon::Question, {}, {}});
    return take(yesNoAnswers, defaultYesNo);
}

bool ScriptedUi::askOkCancel(const QString& text, const QString& title) {
    calls.append({Kind::OkCancel, text, title, MsgIcon::Question, {}, {}});
    return take(okCancelAnswers, defaultOkCancel);
}

std::optional<QString> ScriptedUi::inputBox(const QString& prompt, const QString& title,
                                            const QString& defaultText) {
    calls.append({Kind::Input, prompt, title, MsgIcon::None, defaultText, {}});
    return take(inputAnswers, defaultInput);
}

QString ScriptedUi::openFileDialog(const QString& title, const QString& folder,
                                   const QString& filter) {
    // File dialogs leave text empty and record the folder, or for saves the default path, in
    // extra.
    calls.append({Kind::OpenFile, {}, title, MsgIcon::None, folder, filter});
    return take(openFileAnswers, defaultOpenFile);
}

QString ScriptedUi::saveFileDialog(const QString& title, const QString& defaultPath,
                                   const QString& filter) {
    calls.append({Kind::SaveFile, {}, title, MsgIcon::None, defaultPath, filter});
    return take(saveFileAnswers, defaultSaveFile);
}

bool ScriptedUi::openInViewer(const QString& path) {
    calls.append({Kind::Viewer, path, {}, MsgIcon::None, {}, {}});
    // There is no queue here: viewerResult answers every call.
    return viewerResult;
}

QString ScriptedUi::desktopFolder() {
    calls.append({Kind::Desktop, {}, {}, MsgIcon::None, {}, {}});
    // An empty desktop field falls back to desktopOrHome, so a test gets the real folder unless it
    // sets one.
    return desktop.isEmpty() ? desktopOrHome() : desktop;
}

// previous_ is read before setUi installs the new port, so the destructor can restore it.
ScopedUi::ScopedUi(UiPort& port) : previous_(&ui()) { setUi(&port); }
ScopedUi::~ScopedUi() { setUi(previous_); }

} // namespace platform
