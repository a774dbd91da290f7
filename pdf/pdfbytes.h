#pragma once
// The writer's own helpers for building PDF syntax: text and numbers are
// appended straight into the target buffer (a page's content or the pending
// block of objects), so no temporary byte string is built per operand.
// Numbers are locale-free: fixed decimals with halves to even on the exact
// binary value, and "-0.00" written as "0.00", the same text as
// core::formatFixed gives.
#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1String>
#include <QString>

#include <charconv>
#include <string>
#include <type_traits>
#include <cmath>

namespace pdf::bytes {

// Counters and sizes the writer keeps as 16-bit whole numbers.
inline constexpr int kInt16Max = 32767;

// A number with a fixed count of decimals, for Put.
struct Fixed {
    double value;
    int decimals;
};
inline Fixed fx(double v, int decimals) { return {v, decimals}; }

// A growing byte buffer for a page's content and the pending block of
// objects: appends without the checks a shared byte array makes on every
// call, and keeps its capacity from page to page.
class Buffer {
public:
    void append(const char* s, qsizetype n) { s_.append(s, size_t(n)); }
    void append(const char* s) { s_.append(s); }
    void append(char c) { s_.push_back(c); }
    void append(const QByteArray& b) { s_.append(b.constData(), size_t(b.size())); }
    qsizetype size() const { return qsizetype(s_.size()); }
    bool isEmpty() const { return s_.empty(); }
    void truncate(qsizetype n) {
        if (n >= 0 && n < size()) s_.resize(size_t(n));
    }
    void clear() { s_.clear(); }
    const char* constData() const { return s_.data(); }
    QByteArray toByteArray() const { return QByteArray(s_.data(), size()); }

private:
    std::string s_;
};

// Appends v with `decimals` decimals to out.
// The exact decimal of the binary value, rounded; scaled integer arithmetic
// where that cannot differ from it (the value lies well away from a tie).
template <class B>
void appendFixed(B& out, double v, int decimals) {
    static constexpr double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    if (decimals >= 0 && decimals <= 6) {
        const double scaled = v * kPow10[decimals];
        if (scaled > -1e12 && scaled < 1e12) {
            const double lower = std::floor(scaled);
            const double frac = scaled - lower;
            if (std::fabs(frac - 0.5) > 1e-3) {
                long long n = (long long)lower + (frac > 0.5 ? 1 : 0);
                char buf[40];
                char* e = buf + sizeof buf;
                char* p = e;
                const bool neg = n < 0;
                unsigned long long u = neg ? 0ULL - (unsigned long long)n : (unsigned long long)n;
                for (int i = 0; i < decimals; ++i) {
                    *--p = char('0' + u % 10);
                    u /= 10;
                }
                if (decimals > 0) *--p = '.';
                do {
                    *--p = char('0' + u % 10);
                    u /= 10;
                } while (u);
                if (neg) *--p = '-'; // n < 0 is never a zero
                out.append(p, e - p);
                return;
            }
        }
    }
    char buf[400];
    if (!std::isfinite(v)) v = 0;
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        out.append('0');
        return;
    }
    const char* s = buf;
    if (buf[0] == '-') {
        bool zero = true;
        for (const char* p = buf + 1; p < r.ptr; ++p)
            if (*p != '0' && *p != '.') {
                zero = false;
                break;
            }
        if (zero) ++s;
    }
    out.append(s, r.ptr - s);
}

template <class B>
void appendInt(B& out, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

// Text of a PDF string: backslashes and parentheses escaped.
template <class B>
void appendEscaped(B& out, const QByteArray& text) {
    const char* p = text.constData();
    const char* end = p + text.size();
    const char* run = p;
    for (; p < end; ++p) {
        if (*p == '\\' || *p == '(' || *p == ')') {
            out.append(run, p - run);
            out.append('\\');
            run = p;
        }
    }
    out.append(run, end - run);
}

// Chained appending: Put(buf) << "BT" << crlf << fx(x, 2) << ' ' << n;
template <class B>
class Put {
public:
    explicit Put(B& out) : out_(out) {}
    template <size_t N>
    Put& operator<<(const char (&s)[N]) { // a literal: its length is known
        out_.append(s, qsizetype(N - 1));
        return *this;
    }
    template <class T>
        requires std::is_same_v<std::remove_cvref_t<T>, const char*>
    Put& operator<<(T&& s) { // a text chosen at run time
        out_.append(s);
        return *this;
    }
    Put& operator<<(char c) {
        out_.append(c);
        return *this;
    }
    Put& operator<<(const QByteArray& s) {
        out_.append(s);
        return *this;
    }
    Put& operator<<(const Buffer& b) {
        out_.append(b.constData(), b.size());
        return *this;
    }
    Put& operator<<(Fixed f) {
        appendFixed(out_, f.value, f.decimals);
        return *this;
    }
    Put& operator<<(int n) {
        appendInt(out_, n);
        return *this;
    }
    Put& operator<<(long n) {
        appendInt(out_, n);
        return *this;
    }
    Put& operator<<(long long n) {
        appendInt(out_, n);
        return *this;
    }
    Put& operator<<(double) = delete; // say how: fx(v, decimals)

private:
    B& out_;
};

inline constexpr char crlf[] = "\r\n";

// Titles of the writer's messages: the setting's words and the writer's name.
QString messageTitle(const char* setting);

} // namespace pdf::bytes

// What every file of the writer uses: `using namespace pdf::writing;`.
namespace pdf::writing {
using bytes::crlf;
using bytes::fx;
using bytes::kInt16Max;
using bytes::Put;
inline QString title(const char* setting) { return bytes::messageTitle(setting); }
inline const QString kCrLf = QStringLiteral("\r\n");
inline QByteArray num(long long v) { return QByteArray::number(v); }
} // namespace pdf::writing
