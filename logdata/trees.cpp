/*
 * Builds the data view's trees from the event and history tables as flat node lists in which each
 * node names its parent by index. eventTree and historyTree walk the rows in order, and one
 * DateGrouper per build appends year, month and day nodes whenever a row's date differs from the
 * row before it. Each row's own node hangs below the day node that the grouper returns. eventLine
 * and historyValueLines make the leaf text, which the view also uses when it fills a collapsed
 * node later.
 */
#include "logdata/trees.h"

#include "core/dictionary.h"
#include "core/numfmt.h"
#include "link/datetime.h"

namespace logdata {

namespace {

QString two(double v) { return core::formatNumber(v, u"00"); }

// Takes fields hourField, hourField + 1 and hourField + 2 of the row, passes each through two()
// and joins them with colons.
QString clock(const core::DataTable& t, int row, int hourField) {
    return two(t[hourField][row]) + QLatin1Char(':') + two(t[hourField + 1][row]) + QLatin1Char(':') +
           two(t[hourField + 2][row]);
}

// Adds the year, month and day nodes a row needs and returns the day node.
// Field order in both tables: 0 year, 1 day, 2 month.
class DateGrouper {
public:
    explicit DateGrouper(TreeNodes& nodes) : nodes_(nodes) {}
    // Only the previous row's date is kept. A new year adds year, month and day nodes even when
    // month and day match; a new month adds month and day nodes; a new day adds a day node. The
    // first call always takes the year branch because yearNode_ starts at -1.
    int dayNode(const core::DataTable& t, int row) {
        const double y = t[0][row], d = t[1][row], m = t[2][row];
        if (yearNode_ < 0 || y != y_) {
            y_ = y; m_ = m; d_ = d;
            yearNode_ = add(TreeNode::Year, -1, QStringLiteral("20") + two(y), true);
            monthNode_ = add(TreeNode::Month, yearNode_, link::monthString(m));
            dayNode_ = add(TreeNode::Day, monthNode_, core::formatGeneral(d));
        } else if (m != m_) {
            m_ = m; d_ = d;
            monthNode_ = add(TreeNode::Month, yearNode_, link::monthString(m));
            dayNode_ = add(TreeNode::Day, monthNode_, core::formatGeneral(d));
        } else if (d != d_) {
            d_ = d;
            dayNode_ = add(TreeNode::Day, monthNode_, core::formatGeneral(d));
        }
        return dayNode_;
    }
    // Returns the new node's index, which stays valid when the vector grows, as a reference into
    // it would not.
    int add(TreeNode::Kind kind, int parent, const QString& text, bool expanded = false, int row = -1) {
        TreeNode n;
        n.kind = kind;
        n.parent = parent;
        n.text = text;
        n.expanded = expanded;
        n.row = row;
        nodes_.append(n);
        return int(nodes_.size()) - 1;
    }

private:
    TreeNodes& nodes_;
    double y_ = 0, m_ = 0, d_ = 0;
    int yearNode_ = -1, monthNode_ = -1, dayNode_ = -1;
};

// The row count is the shortest of the first `fields` columns, so every field can be indexed at
// each row; a table with fewer columns than that gives 0.
int rowsOf(const core::DataTable& t, int fields) {
    if (t.size() < fields) return 0;
    qsizetype n = t[0].size();
    for (int f = 1; f < fields; ++f) n = std::min(n, t[f].size());
    return int(n);
}

} // namespace

QString eventLine(const core::DataTable& ts, int row) {
    const double code = ts[core::ts::Code][row];
    QString line = clock(ts, row, core::ts::Hour) + QLatin1Char(' ') + pqString(code) + QLatin1Char(' ');
    if (pqHasValue(code))
        line += QLatin1Char('(') + core::dictionary().text(58) + QLatin1String(" = ") +
                core::formatGeneral(ts[core::ts::Value][row]) + QLatin1Char(')');
    return line;
}

TreeNodes eventTree(const core::DataTable& ts, bool events) {
    TreeNodes nodes;
    const int n = rowsOf(ts, core::ts::FieldCount);
    nodes.reserve(events ? n * 2 : n / 2 + 8);
    DateGrouper g(nodes);
    for (int i = 0; i < n; ++i) {
        const int day = g.dayNode(ts, i);
        // The post-increment counts the row, and on the day's first row it also records that row
        // as the day's start, so the view can fill a collapsed day from `row` for `rows` rows.
        if (nodes[day].rows++ == 0) nodes[day].row = i;
        if (!events) continue;
        const int at = g.add(TreeNode::Event, day, eventLine(ts, i), false, i);
        nodes[at].colour = pqColour(ts[core::ts::Code][i]);
    }
    return nodes;
}

QStringList historyValueLines(const core::DataTable& hist, int row) {
    static const struct { int field; int entry; const char* unit; } kValues[] = {
        {core::hist::AvgPower, 82, " (W)"},     {core::hist::MaxPower, 83, " (W)"},
        {core::hist::AvgVolts, 84, " (VRMS)"},  {core::hist::MaxVolts, 85, " (VRMS)"},
        {core::hist::MinVolts, 86, " (VRMS)"},  {core::hist::MaxAmps, 87, " (ARMS)"},
    };
    const core::Dictionary& dict = core::dictionary();
    QStringList out;
    out.reserve(6);
    for (const auto& v : kValues)
        out << core::formatGeneral(hist[v.field][row]) + QLatin1Char(' ') + dict.text(v.entry) + QLatin1String(v.unit);
    return out;
}

TreeNodes historyTree(const core::DataTable& hist, bool values) {
    TreeNodes nodes;
    // The last row is the download-time row, which only supplies the last interval's end, so n
    // rows give n - 1 intervals. A table of one row or none gives an empty tree.
    const int records = rowsOf(hist, core::hist::FieldCount) - 1;
    if (records < 1) return nodes;
    nodes.reserve(records * (values ? 8 : 2));
    DateGrouper g(nodes);
    for (int i = 0; i < records; ++i) {
        const int day = g.dayNode(hist, i);
        // An interval's end is the next row's time and its start is this row's, so its day node
        // follows the start row's date.
        const QString text = clock(hist, i + 1, core::hist::Hour) + QLatin1String(" - ") +
                             clock(hist, i, core::hist::Hour);
        const int interval = g.add(TreeNode::Interval, day, text, false, i);
        if (values)
            for (const QString& line : historyValueLines(hist, i)) g.add(TreeNode::Value, interval, line, false, i);
    }
    return nodes;
}

} // namespace logdata
