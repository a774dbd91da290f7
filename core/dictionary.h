#pragma once
// The language table: entry k is line k + 1 of the dictionary file. Every
// layer reads its texts from here by entry number; the application shell
// loads it (into a new table that is swapped in only when complete).
#include <QString>
#include <QStringList>

namespace core {

class Dictionary {
public:
    static constexpr int kCompleteSize = 271; // entries 0..270

    Dictionary() = default;
    explicit Dictionary(QStringList entries) : entries_(std::move(entries)) {}

    // Entry k, or an empty text when the table has no such entry.
    QString text(int k) const { return (k >= 0 && k < entries_.size()) ? entries_[k] : QString(); }
    QString operator[](int k) const { return text(k); }
    int size() const { return int(entries_.size()); }
    bool isComplete() const { return entries_.size() >= kCompleteSize; }
    const QStringList& entries() const { return entries_; }

private:
    QStringList entries_;
};

// The table in use by the whole program.
const Dictionary& dictionary();
void setDictionary(Dictionary d);

} // namespace core
