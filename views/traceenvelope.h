#pragma once
// What the live chart draws of a long trace: the samples in buckets of
// `span` consecutive samples, each bucket drawn as its lowest, highest and
// last sample (in time order), so the peaks and dips of every stretch stay on
// screen while the number of points drawn stays bounded. Up to
// 2 x kMaxBuckets samples a bucket is one sample, i.e. the trace is drawn as
// it is; beyond that neighbouring buckets merge pairwise and the span
// doubles. Appending is amortised constant time. Until the first merge a
// bucket is a single sample and is kept only as its point.
#include <cstdint>
#include <vector>

namespace views {

class TraceEnvelope {
public:
    struct Point {
        double x = 0, y = 0;
    };
    // Merging starts when this many buckets are complete (and halves them).
    static constexpr int kMaxBuckets = 1024;

    enum class Change {
        Grew,       // the sample joined the open bucket: draw it as it is
        Completed,  // it completed a bucket: the open bucket's samples give way to its points
        Merged,     // buckets merged: everything is redrawn
    };

    void clear();
    Change append(double x, double y);

    int span() const { return span_; }
    // Points of the completed buckets, in time order.
    const std::vector<Point>& points() const { return points_; }
    // How many of points() the last bucket gave (valid after Completed).
    int lastBucketPoints() const { return lastBucketPoints_; }
    // Samples in the open bucket (drawn as they are).
    int openCount() const { return openCount_; }

private:
    struct Bucket {
        Point lo, hi, last;
        bool any = false;   // a sample that is a number
        double firstX = 0;  // for a bucket of gaps only
        bool gapOnly() const { return !any; }
    };
    void emitBucket(const Bucket& b);
    static Bucket mergeOf(const Bucket& a, const Bucket& b);
    static Bucket bucketOf(const Point& p);
    void rebuildPoints();

    int span_ = 1;
    std::vector<Bucket> buckets_;   // completed buckets; empty while span_ is 1 (points_ are they)
    std::vector<Point> points_;
    Bucket open_;
    int openCount_ = 0;
    int lastBucketPoints_ = 0;
};

} // namespace views
