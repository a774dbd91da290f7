#pragma once
// File names as the system has them: bytes, taken as given. A name that is
// not UTF-8 keeps its bytes through a QString: each byte that is no part of
// a valid UTF-8 sequence is held as the code point U+DC00 + the byte (an
// unpaired surrogate, which no valid name decodes to), and encodePath gives
// that byte back. For UTF-8 names both are QString::fromUtf8 and toUtf8.
// (QFile::decodeName puts U+FFFD in place of such a byte, so the name would
// be written as another file's.)
#include <QByteArray>
#include <QString>

namespace core {

QString decodePath(const QByteArray& bytes);
QByteArray encodePath(const QString& path);

// A name or word as a message prints it, on one line: each control
// character written as an escape (\n, \r, \t, else \xNN for each byte of
// its UTF-8 form, the line and paragraph separators included); everything
// else as given, a byte that is no part of UTF-8 too.
QString escapedName(const QString& name);

} // namespace core
