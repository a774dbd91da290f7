#pragma once
// Windows-1252 ("ANSI") text: conversion at the program's boundaries, and
// text files whose lines end in CR LF (LF alone is accepted on reading).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/atomicfile.h"  // writeFileAtomic

namespace core {

// Bytes in Windows-1252 to a string. The five unassigned codes (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 control of the same value, so every byte
// survives a round trip.
QString fromCp1252(const QByteArray& bytes);

// A string to Windows-1252 bytes; characters without a code become '?'.
QByteArray toCp1252(const QString& text);

// Whether a character is one the unit's code page can show (a UTF-16 unit:
// half of a surrogate pair is none), and every character of a text: Windows-1252
// has a code for it and that code is printable, no control code (0x00 to
// 0x1F, 0x7F) and none of the five codes the code page leaves unassigned
// (their characters are C1 controls).
bool inCp1252(QChar ch);
bool inCp1252(const QString& text);

// A text with each control character (C0, DEL and C1: U+0000 to U+001F and
// U+007F to U+009F) shown as a blank: a text from the unit as the program
// writes it into a file's header line, a report or the window's title, so
// that it stays on its line.
QString controlsBlanked(const QString& text);

// Splits text into lines at CR LF or LF. A final line without an ending is
// kept; a final empty piece after the last line end is not a line.
QByteArray::size_type splitLines(const QByteArray& bytes, QList<QByteArray>& out);

// Reads a Windows-1252 text file into lines. False with a message in
// *error when the file cannot be opened or read.
bool readAnsiLines(const QString& path, QStringList& lines, QString* error = nullptr);

// Joins lines with CR LF after each one, encoded as Windows-1252.
QByteArray joinAnsiLines(const QStringList& lines);


} // namespace core
