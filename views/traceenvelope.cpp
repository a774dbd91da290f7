#include "views/traceenvelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace views {

void TraceEnvelope::clear() {
    span_ = 1;
    buckets_.clear();
    points_.clear();
    open_ = Bucket{};
    openCount_ = 0;
    lastBucketPoints_ = 0;
}

TraceEnvelope::Bucket TraceEnvelope::mergeOf(const Bucket& a, const Bucket& b) {
    if (!a.any) return b.any ? b : a;
    if (!b.any) return a;
    Bucket m = a;
    if (b.lo.y < m.lo.y) m.lo = b.lo;
    if (b.hi.y > m.hi.y) m.hi = b.hi;
    m.last = b.last;
    return m;
}

// A bucket's points in time order: its lowest, highest and last sample
// (each once), or a gap.
void TraceEnvelope::emitBucket(const Bucket& b) {
    if (!b.any) {
        points_.push_back({b.firstX, std::numeric_limits<double>::quiet_NaN()});
        lastBucketPoints_ = 1;
        return;
    }
    Point p[3] = {b.lo, b.hi, b.last};
    std::sort(p, p + 3, [](const Point& a, const Point& c) { return a.x < c.x; });
    lastBucketPoints_ = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && p[i].x == p[i - 1].x && p[i].y == p[i - 1].y) continue;
        points_.push_back(p[i]);
        ++lastBucketPoints_;
    }
}

// The bucket of one sample that a point stands for.
TraceEnvelope::Bucket TraceEnvelope::bucketOf(const Point& p) {
    Bucket b;
    b.firstX = p.x;
    if (!std::isnan(p.y)) {
        b.lo = b.hi = b.last = p;
        b.any = true;
    }
    return b;
}

void TraceEnvelope::rebuildPoints() {
    points_.clear();
    for (const Bucket& b : buckets_) emitBucket(b);
}

TraceEnvelope::Change TraceEnvelope::append(double x, double y) {
    if (openCount_ == 0) {
        open_ = Bucket{};
        open_.firstX = x;
    }
    if (!std::isnan(y)) {
        const Point p{x, y};
        if (!open_.any) {
            open_.lo = open_.hi = p;
            open_.any = true;
        } else {
            if (y < open_.lo.y) open_.lo = p;
            if (y > open_.hi.y) open_.hi = p;
        }
        open_.last = p;
    }
    if (++openCount_ < span_) return Change::Grew;

    openCount_ = 0;
    if (span_ == 1) {
        // A bucket of one sample draws as that one point (or gap), so until
        // the first merge the points are the buckets: a long live chart's
        // first thousands of samples cost a point each, not a bucket more.
        if (int(points_.size()) + 1 < 2 * kMaxBuckets) {
            emitBucket(open_);
            return Change::Completed;
        }
        buckets_.reserve(points_.size() + 1);
        for (const Point& p : points_) buckets_.push_back(bucketOf(p));
        buckets_.push_back(open_);
    } else {
        buckets_.push_back(open_);
        if (int(buckets_.size()) < 2 * kMaxBuckets) {
            emitBucket(buckets_.back());
            return Change::Completed;
        }
    }
    // Merge neighbours: half as many buckets, each twice as long.
    std::vector<Bucket> merged;
    merged.reserve(buckets_.size() / 2);
    for (size_t i = 0; i + 1 < buckets_.size(); i += 2) merged.push_back(mergeOf(buckets_[i], buckets_[i + 1]));
    buckets_.swap(merged);
    span_ *= 2;
    rebuildPoints();
    return Change::Merged;
}

} // namespace views
