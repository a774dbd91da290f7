#pragma once
// A UI port for tests: records every call with its texts and answers from
// queues the test fills. An empty queue gives the default answer, which is
// the safe one (No, Cancel, cancelled input, cancelled dialogs) unless the
// test changes it. openInViewer never starts anything.
#include "platform/uiport.h"

#include <QList>
#include <deque>

namespace platform {

class ScriptedUi : public UiPort {
public:
    enum class Kind { Message, YesNo, OkCancel, Input, OpenFile, SaveFile, Viewer, Desktop };

    struct Call {
        Kind kind;
        QString text;    // message or prompt text; the path for Viewer
        QString title;
        MsgIcon icon = MsgIcon::None;
        QString extra;   // default text, folder or default path
        QString filter;  // file dialogs
    };

    // Answers, used in order; each queue serves its own kind of call.
    std::deque<bool> yesNoAnswers;
    std::deque<bool> okCancelAnswers;
    std::deque<std::optional<QString>> inputAnswers;
    std::deque<QString> openFileAnswers;
    std::deque<QString> saveFileAnswers;

    // Answers once a queue is empty.
    bool defaultYesNo = false;
    bool defaultOkCancel = false;
    std::optional<QString> defaultInput;     // nullopt: cancelled
    QString defaultOpenFile;                 // empty: cancelled
    QString defaultSaveFile;                 // empty: cancelled
    bool viewerResult = true;
    QString desktop;                         // empty: the home folder

    QList<Call> calls;

    // Calls of one kind, in order.
    QList<Call> callsOf(Kind kind) const;
    // The texts of every message box shown, in order.
    QStringList messages() const;
    void clear() { calls.clear(); }

    void message(const QString& text, const QString& title = QString(),
                 MsgIcon icon = MsgIcon::None) override;
    bool askYesNo(const QString& text, const QString& title = QString()) override;
    bool askOkCancel(const QString& text, const QString& title = QString()) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    QString openFileDialog(const QString& title, const QString& folder,
                           const QString& filter) override;
    QString saveFileDialog(const QString& title, const QString& defaultPath,
                           const QString& filter) override;
    bool openInViewer(const QString& path) override;
    QString desktopFolder() override;
};

// Installs a port for the lifetime of the guard and puts the previous one back.
class ScopedUi {
public:
    explicit ScopedUi(UiPort& port);
    ~ScopedUi();
    ScopedUi(const ScopedUi&) = delete;
    ScopedUi& operator=(const ScopedUi&) = delete;

private:
    UiPort* previous_;
};

} // namespace platform
