// The offline data view refuses files of another kind, rows whose dates or
// numbers cannot be and files cut short with entry 169, and keeps what it
// had loaded (rows, tree and the unit's identity).
#include "dataviewfixture.h"
#include "core/cp1252.h"
#include "reports/chartfiles.h"
#include "reports/eventfiles.h"
#include "reports/savecommon.h"

#include <QFile>

using namespace dvtest;

namespace {

class Refusals : public DataViewFixture {
protected:
    QString put(const QString& name, const QByteArray& bytes) {
        const QString path = folder + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static link::SystemTime savedAt() {
        return {.year = 2026, .month = 3, .day = 7, .hour = 9, .minute = 5};
    }
    static QStringList head(const QString& userId) {
        return reports::fileHeader({userId, QStringLiteral("1.KD1"), QStringLiteral("0A.41.FF"), 240}, savedAt());
    }
    // The writer's table with its last row put in place of `row`.
    static QByteArray withLastRow(QByteArray table, const QByteArray& row) {
        table.chop(2);
        return table.left(table.lastIndexOf('\n') + 1) + row + "\r\n";
    }
};

} // namespace

TEST_F(Refusals, FilesThatAreNotTheirKindOrCannotBeKeepWhatWasLoaded) {
    noUnit();
    app::Main& m = openDataView();
    core::DataTable events(core::ts::FieldCount);
    for (int i = 0; i < 5; ++i) {
        const double row[] = {24, 15, 6, 8, double(i), 30, 4, 98};
        for (int f = 0; f < core::ts::FieldCount; ++f) events[f] << row[f];
    }
    core::DataTable history(core::hist::FieldCount);
    for (int i = 0; i < 4; ++i) {
        const double row[] = {24, 15, 6, 8, 30.0 * (i % 2), 0, 350, 1200, 121.5, 124, 117, 10};
        for (int f = 0; f < core::hist::FieldCount; ++f) history[f] << row[f];
    }
    core::ChartData chart;
    chart.table = core::DataTable(core::ChartData::FieldCount);
    for (int i = 0; i < 3; ++i) {
        const double row[] = {46088.375 + i / 8640.0, 121.5, 1.25, 150, 0.5, 60, 0.95, 1.414, 12.5};
        for (int f = 0; f < core::ChartData::FieldCount; ++f) chart.table[f] << row[f];
    }
    const QByteArray eventCsv = reports::eventCsvFile(head(QStringLiteral("LOADED")), events, 1);
    const QByteArray histCsv = reports::histCsvFile(head(QStringLiteral("HISTORY")), history, 1);
    const QByteArray chartCsv =
        reports::chartCsvFile(chart, reports::ChartLayout::FirstModel, entry(155),
                              {QStringLiteral("CHART"), QStringLiteral("1.KD1"), QStringLiteral("0A.41.FF"), 240},
                              savedAt());

    ui.openFileAnswers.push_back(put(QStringLiteral("events.csv"), eventCsv));
    click(m.tsDataBtn);
    ASSERT_TRUE(ui.messages().isEmpty()) << ui.messages().join(u'|').toStdString();
    ASSERT_EQ(m.tsData, events);
    ASSERT_EQ(m.unit.userId, QStringLiteral("LOADED"));
    const int shown = m.TreeView1->topLevelItemCount();
    ASSERT_GT(shown, 0);

    struct Case {
        const char* name;
        CWButton* button;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"history table as events", m.tsDataBtn, histCsv},
        {"chart table as events", m.tsDataBtn, chartCsv},
        {"event with 02/30/24", m.tsDataBtn, withLastRow(eventCsv, "02/30/24,08:45:30,Surge,")},
        {"event at 25:61:99", m.tsDataBtn, withLastRow(eventCsv, "13/45/00,25:61:99,Surge,")},
        {"history with a day of 1e19", m.histDataBtn,
         withLastRow(histCsv, "06/10000000000000000000/24,09:00:00,08:30:00,1,2,3,4,5,6")},
        {"history cut short", m.histDataBtn, histCsv.left(150)},
        {"chart in the year 99999999999", m.cmDataBtn,
         withLastRow(chartCsv, "1/1/99999999999,13:05:10,121.46,0.1235,14.5,0.457,60.00,0.988,1.414,2.5000")},
        {"event table as a chart", m.cmDataBtn, eventCsv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        ui.openFileAnswers.push_back(put(QStringLiteral("refused.csv"), c.bytes));
        click(c.button);
        EXPECT_EQ(ui.messages(), QStringList{entry(169)});
        EXPECT_EQ(m.tsData, events);
        EXPECT_EQ(m.TreeView1->topLevelItemCount(), shown);
        EXPECT_FALSE(m.TreeView1->isHidden());
        EXPECT_EQ(m.unit.userId, QStringLiteral("LOADED"));
        EXPECT_TRUE(m.chartData.isEmpty());
        for (CWButton* b : {m.tsDataBtn, m.histDataBtn, m.cmDataBtn}) EXPECT_TRUE(b->isEnabled());
    }
}
