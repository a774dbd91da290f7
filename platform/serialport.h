#pragma once
// The POSIX serial port under the serial module: COM port numbers mapped to
// device paths, exclusive open, raw 8N1 line settings with reads that never
// wait (VMIN 0, VTIME 0), flushing, queued-byte counts, modem lines and a short
// "ready to read" wait for the event pump. Every call returns 0 on success or
// an errno value; nothing throws.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <termios.h>

namespace platform {

// Device path of COM port n: the environment variable ZBDT_COM<n> when set
// (tests point it at a pseudo-terminal), else a path set with
// setComDevicePath (the one saved in COM setup), else /dev/ttyUSB<n-1>.
QString comDevicePath(int port);
// Where comDevicePath(port) takes its device from.
enum class ComDeviceSource { Typed, Environment, Usual };
ComDeviceSource comDeviceSource(int port);

// True for a path the COM setup view accepts as a device: absolute, and free
// of control characters (so it cannot break a config.txt line).
bool isValidComDevicePath(const QString& path);
// Makes COM port n use the given device path for the rest of the run; an
// empty path removes the port's entry. False (nothing changed) for a path
// isValidComDevicePath refuses. Safe from any thread.
bool setComDevicePath(int port, const QString& path);

// Line settings parsed from a text such as "baud=115200 parity=N data=8 stop=1"
// (keys in any case, separated by blanks). Missing keys keep these defaults.
struct SerialSettings {
    int baud = 9600;
    char parity = 'N';  // N, E, O
    int dataBits = 8;   // 5..8
    int stopBits = 1;   // 1 or 2
};
// False for an unknown key, a malformed value or a rate termios has no code for.
bool parseSerialSettings(const QString& text, SerialSettings& out);

// Opens the device for reading and writing (non-blocking, no controlling
// terminal), checks that it is a terminal (tcgetattr; anything else gives
// ENOTTY or the call's own error) and takes it exclusively: flock() against
// other processes and TIOCEXCL against other opens (ENOTTY from TIOCEXCL
// counts as success). A device held by someone else gives EBUSY. On failure
// nothing stays open and `failedCall`, when given, names the call that failed.
int serialOpen(const QString& path, int& fd, const char** failedCall = nullptr);
int serialClose(int fd);
// Empties both queues (input and output). `outputEmpty`: the caller knows
// nothing waits to be sent (its last write drained), so only the input is
// dropped, without asking the driver first.
int serialPurge(int fd, bool outputEmpty = false);
int serialGetState(int fd, termios& t);
// Raw mode with the given settings: no echo, no translation, no flow control,
// receiver on, modem control lines ignored, reads return at once.
int serialApplySettings(termios& t, const SerialSettings& s);
int serialSetState(int fd, const termios& t);
// Seconds one byte takes on the line with these settings (start bit, data
// bits, parity, stop bits at the output rate); 0 when the rate is unknown.
double serialByteSeconds(const termios& t);
// Bytes waiting in the input queue.
int serialQueued(int fd, int& count);
// Reads what is there, at most `max` bytes; `got` 0 when nothing was.
int serialRead(int fd, char* buffer, int max, int& got);
// Writes all `len` bytes, waiting for room at most `timeoutMs` in all;
// `written` says how many went out (fewer on a time-out, which returns 0);
// `drained`, when given, whether the driver was seen to have sent them all.
int serialWrite(int fd, const char* data, int len, int timeoutMs, int& written, bool* drained = nullptr);
// line 1 break, 2 DTR, 3 RTS; any other line gives EINVAL. ENOTTY (a
// pseudo-terminal has no modem lines) counts as success.
int serialSetLine(int fd, int line, bool on);
// Waits at most `ms` milliseconds until input is ready: 1 ready, 0 not (also
// after a hang-up, in which case the full time is slept), -1 on error.
int serialWaitReadable(int fd, int ms);

// EIO when the other end has hung up (the cable was pulled, the unit lost
// power, a pseudo-terminal's master was closed) and nothing is left to read;
// 0 while the line is up. Reads nothing.
int serialHangup(int fd);

// What a user can do about a failed open of `path` with the errno `error`:
// for a path that opened but is not a terminal (ENOTTY), or a folder, that
// it is not a serial port and what it is; for permission denied the device's group
// and mode and how to join the group; for busy the program that holds it
// where it can be found; for a missing device a hint at the cable. Empty for
// other errors.
QString serialOpenAdvice(const QString& path, int error);
// The words for a line that hung up while it was read.
QString serialHangupText(const QString& path);

// Line error counters, for the error report's flag word.
struct SerialErrorCounts {
    int frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
    bool valid = false;
    bool unsupported = false; // the driver keeps no counters: not asked again
};
// Line error flags that appeared since `last` (frame 0x8, overrun 0x2,
// parity 0x4, break 0x10, queue overrun 0x1); 0 where the driver keeps no
// counters (a pseudo-terminal, some adapters), which is asked once per
// `last` only. Updates `last`.
uint32_t serialLineErrorFlags(int fd, SerialErrorCounts& last);

// The system's text for an errno value (strerror, thread-safe form); empty
// for a number the system has no message for.
QString systemErrorText(int number);

} // namespace platform
