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
// link stays. A target that exists but is not writable, a folder or a device
// is refused. Paths go to the system through core::encodePath, so a name
// that is not UTF-8 (decoded with core::decodePath) names its own file.
#include <QByteArray>
#include <QString>

namespace core {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file for `path`. False with errorString() set.
    bool open(const QString& path);
    bool isOpen() const { return fd_ >= 0; }

    // Appends bytes. False once any write has failed; the file then can
    // only be discarded (commit() fails).
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }

    // Writes the rest, syncs, closes and renames over the target. False with
    // errorString() set when any step fails; the target is then unchanged
    // and the temporary file is gone.
    bool commit();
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

private:
    void forgetTemp();
    bool fail(const QString& what, int err);
    bool flushBuffer();

    int fd_ = -1;
    bool failed_ = false;
    QByteArray target_, temp_, folder_;
    QString shownPath_;
    QString error_;
    QByteArray buffer_;
};

// For a program whose files may be cut short by SIGINT, SIGTERM or SIGHUP
// (the command-line export): on each of them the temporary file of the
// AtomicFile open at that moment is removed and the process ends with
// 128 + the signal. The target is then as it was (or, past the rename,
// complete).
void removeTempFileOnSignals();

// Writes the whole content through an AtomicFile: a failed write never
// destroys an existing file. False with the reason in *error.
bool writeFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace core
