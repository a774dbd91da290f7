// The PDF writer's outlines: bookmarks recorded while the pages are drawn,
// written as the outline tree at the end of the document.
#include "pdf/qdrpdf.h"

#include <algorithm>

#include "core/cp1252.h"
#include "pdf/pdfbytes.h"

namespace pdf {

using namespace writing;

// ---------------------------------------------------------------------------
// Outlines

bool qdrPDF::PDFSetBookmark(const QString& text, int level, double y) {
    if (outlines_.size() >= size_t(kInt16Max)) return fail(QStringLiteral("Overflow: more than 32767 bookmarks."));
    const int prevLevel = outlines_.empty() ? -1 : outlines_.back().level;
    // The first bookmark must be level 0 and each next one at most one level deeper than the one
    // before, with any step back up: 0, 1, 2, 1, 0 is accepted, 0, 2 is refused.
    if (level < 0 || level > prevLevel + 1)
        return fail(QStringLiteral("Bookmark level %1 does not follow level %2.").arg(level).arg(std::max(prevLevel, 0)));
    // -1 means the current y; the bookmark points at the current page.
    if (y == -1) y = y_;
    OutlineRecord r;
    r.text = core::toCp1252(text);
    r.level = level;
    r.y = y;
    r.page = pageCount_;
    outlines_.push_back(r);
    return true;
}

bool qdrPDF::writeOutlines() {
    const int n = int(outlines_.size());
    if (n == 0) return true;
    // lru[L] is the index of the latest entry at level L; it is cut to the current level each
    // time, so deeper slots from an earlier branch are dropped.
    std::vector<int> lru;
    int prevLevel = 0;
    for (int i = 0; i < n; ++i) {
        OutlineRecord& e = outlines_[size_t(i)];
        if (e.level > 0) {
            // A child's parent is the latest entry one level up; the child becomes its last child,
            // and its first child too when the level just went deeper: levels 0, 1, 1 give entry 0
            // first child 1 and last child 2.
            const int p = lru[size_t(e.level - 1)];
            e.parent = p;
            outlines_[size_t(p)].last = i;
            outlines_[size_t(p)].hasLast = true;
            if (e.level > prevLevel) {
                outlines_[size_t(p)].first = i;
                outlines_[size_t(p)].hasFirst = true;
            }
        } else {
            // Index n stands for the outline root, written after all entries.
            e.parent = n;
        }
        // An entry at the same or a shallower level than the one before follows the latest entry
        // at its own level as next sibling.
        if (e.level <= prevLevel && i > 0) {
            const int q = lru[size_t(e.level)];
            outlines_[size_t(q)].next = i;
            outlines_[size_t(q)].hasNext = true;
            e.prev = q;
            e.hasPrev = true;
        }
        lru.resize(size_t(e.level) + 1);
        lru[size_t(e.level)] = i;
        prevLevel = e.level;
    }
    // References assume the entries take objects a, a + 1 and on in order, with the root at a + n.
    const int a = objCount_ + 1;
    for (int i = 0; i < n; ++i) {
        const OutlineRecord& e = outlines_[size_t(i)];
        int o = 0;
        if (!beginObject(o)) return false;
        appendLine(block_, "<</Title (" + escapeString(e.text) + ")");
        appendLine(block_, "/Parent " + num(a + e.parent) + " 0 R");
        if (e.hasPrev) appendLine(block_, "/Prev " + num(a + e.prev) + " 0 R");
        if (e.hasNext) appendLine(block_, "/Next " + num(a + e.next) + " 0 R");
        if (e.hasFirst) appendLine(block_, "/First " + num(a + e.first) + " 0 R");
        if (e.hasLast) appendLine(block_, "/Last " + num(a + e.last) + " 0 R");
        // The page is clamped into the pages written; the destination's height is the page height
        // minus y in points.
        const size_t pg = size_t(std::clamp(e.page, 1, int(pageObjs_.size())) - 1);
        appendLine(block_, "/Dest [" + num(pageObjs_[pg]) + " 0 R /XYZ 0 " + formatNumber(pageHeights_[pg] - e.y * k_, 2) + " null]");
        appendLine(block_, "/Count 0>>");
        appendLine(block_, "endobj");
        if (!writeBlock()) return false;
    }
    int root = 0;
    if (!beginObject(root)) return false;
    appendLine(block_, "<</Type /Outlines /First " + num(a) + " 0 R");
    // The root's last entry is the latest top-level one.
    appendLine(block_, "/Last " + num(a + lru[0]) + " 0 R>>");
    appendLine(block_, "endobj");
    if (!writeBlock()) return false;
    outlineRoot_ = root;
    return true;
}

} // namespace pdf
