#pragma once
// A file that replaces its target only when every byte of it is on disk.
//
// The bytes go to a new temporary file in the target's own folder. Every
// write is checked (a write that fails or writes nothing fails the file; an
// interrupted call is repeated); commit() then writes what is buffered,
// syncs the file to disk, checks its close, renames it over the target and
// syncs the folder. On any failure, and when the object is dropped without
// a commit, the temporary file is removed and the target is left as it was.
//
// The target keeps its permissions (and, where the user may, its owner and
// group); a new file gets the usual mode under the umask. A target that is a
// symbolic link is written through: the file it names is replaced and the
// link stays. A file with several hard links is replaced under the one name
// written; its other names keep the old content. A target that exists but is
// not writable, a folder or a device (also one reached through /proc, as
// /dev/stdout is) is refused. Paths go to the system through core::encodePath, so a name
// that is not UTF-8 (decoded with core::decodePath) names its own file.
//
// Writers of one file take turns: open() takes the target's lock, an
// advisory flock on ".NAME.lock" beside the target (symbolic links
// followed), and the commit or the discard gives it back. The lock file, not
// the target, is locked because the rename puts a new file (a new inode) in
// the target's place and a lock on the old one would guard nothing. The
// holder removes the lock file while it still holds the lock; whoever gets
// a lock checks that the name still leads to the file it locked and else
// locks the one now there, so a removed lock file never lets two writers
// in. The holder writes its process number and program name into it. A
// writer that finds the lock held waits up to lockWaitMs, then open() fails
// naming the file and the holder. Whatever else stands at the lock file's
// name (a symbolic link, a folder) is left alone, and open() fails naming
// it and what it is.
#include <QByteArray>
#include <QString>
#include <optional>

namespace core {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Takes the target's lock and creates the temporary file for `path`.
    // False with errorString() set (a lock held elsewhere for longer than
    // lockWaitMs included).
    bool open(const QString& path);
    bool isOpen() const { return fd_ >= 0; }

    // Appends bytes. False once any write has failed; the file then can
    // only be discarded (commit() fails).
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }

    // How the ending signals (removeTempFileOnSignals) stand once the new
    // file has replaced the target: delivered again, or held until the
    // process ends, for a program whose work is done with this file, so
    // that it ends 0 with the new file in place.
    enum class Signals { Restore, KeepHeld };

    // Writes the rest, syncs, closes and renames over the target. False with
    // errorString() set when any step fails; the target is then unchanged
    // and the temporary file is gone. The ending signals are held from just
    // before the rename until the temporary file is forgotten. The lock is
    // given back at the end either way.
    bool commit(Signals after = Signals::Restore);
    // Drops the temporary file; the target is untouched.
    void discard();

    const QString& errorString() const { return error_; }
    // The file the commit replaces (symbolic links followed).
    QString targetPath() const;

    // The calls that finish the temporary file in commit(). A disk seldom
    // fails a sync or a close on demand, so tests put calls that fail here
    // (and put ::fsync and ::close back).
    using FdCall = int (*)(int);
    static FdCall syncCall;
    static FdCall closeCall;
    // The rename of the commit (::rename), for a test that makes something
    // happen at that moment.
    using RenameCall = int (*)(const char*, const char*);
    static RenameCall renameCall;
    // The lock of the lock file (::flock), for a test that makes something
    // happen between the lock file's open and its lock.
    using LockCall = int (*)(int, int);
    static LockCall lockCall;
    // How long open() waits for a lock another writer holds, measured by
    // lockClock (milliseconds of the steady clock), trying again after each
    // lockPause (a sleep); a test puts a clock of its own that the pause
    // moves on, so the whole wait takes no time.
    static int lockWaitMs;
    using ClockCall = qint64 (*)();
    static ClockCall lockClock;
    using PauseCall = void (*)(int ms);
    static PauseCall lockPause;

private:
    void forgetTemp();
    bool lockTarget();
    void unlockTarget();
    QString lockShown() const;
    bool failLock(const QString& what, int err);
    bool fail(const QString& what, int err);
    bool flushBuffer();

    int fd_ = -1;
    int lockFd_ = -1;
    bool failed_ = false;
    QByteArray target_, temp_, folder_, lock_;
    QString shownPath_;
    QString error_;
    QByteArray buffer_;
};

// The refusal of a writer that found the file held for longer than
// lockWaitMs, read back from its errorString() (with a full stop or not):
// the file as given and who holds it ("zbdt-cli (process 4242)", or
// "another program"). nullopt for any other failure.
struct LockHolder {
    QString file;
    QString holder;
};
std::optional<LockHolder> lockHolderIn(const QString& error);

// For a program whose files may be cut short by SIGINT, SIGTERM or SIGHUP
// (the command-line export): on each of them the temporary file (and the
// lock file) of the AtomicFile open at that moment is removed and the
// process ends with 128 + the signal; the target is then as it was. A
// signal the process was started with ignored (nohup, a script's
// background job) stays ignored.
void removeTempFileOnSignals();

// Writes the whole content through an AtomicFile: a failed write never
// destroys an existing file. False with the reason in *error.
bool writeFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace core
