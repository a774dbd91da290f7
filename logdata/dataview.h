#pragma once
// The data view: its request buttons (event log, history, chart memory),
// the erase buttons, the progress slide during a transfer, the tree of the
// loaded log and the history graphs. The window builds the controls and
// gives them here with the state they work on (DataViewContext); DataView
// connects the buttons' handlers and runs getTSdata, getHistData and
// getCMdata.
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "core/datatables.h"
#include "link/link.h"
#include "link/modcomm.h"
#include "link/unitstate.h"

#include "logdata/download.h"
#include "logdata/readers.h"

class CWButton;
class CWGraph;
class CWSlide;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace logdata {

struct DataViewContext {
    link::Link* link = nullptr;
    link::UnitState* unit = nullptr;
    core::DataTable* tsData = nullptr;
    core::DataTable* histData = nullptr;
    core::ChartData* chartData = nullptr;
    bool* dataMode = nullptr;

    // Controls of the view.
    CWButton* tsDataBtn = nullptr;
    CWButton* clrTsDataBtn = nullptr;
    CWButton* histDataBtn = nullptr;
    CWButton* clrHistDataBtn = nullptr;
    CWButton* cmDataBtn = nullptr;
    CWSlide* dataProgSlide = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    CWGraph* CWGraph2 = nullptr;
    CWButton* saveBtn = nullptr;
    CWButton* expertBtn = nullptr;
    CWButton* PavgHistBtn = nullptr;
    CWButton* VavgHistBtn = nullptr;
    CWButton* maxMinHistBtn = nullptr;
    CWButton* vMaxBtn = nullptr;
    CWButton* vMinBtn = nullptr;
    CWButton* iMaxBtn = nullptr;
    CWButton* pMaxBtn = nullptr;
    // The six view buttons a transfer locks, in the order measBtn, ScopeBtn,
    // ChartBtn, outletsBtn, dataBtn, setupBtn.
    std::array<CWButton*, 6> modeButtons{};
    // The multimeter's event-count slide (its pointer colours colour the tree).
    CWSlide* recSlide = nullptr;

    // Services of the window and the device layer. Empty Boolean ones pass.
    std::function<bool()> checkCOMsettings;
    std::function<bool()> getPDevents;
    // The second family's memory image; the argument is asked while its
    // replies are awaited and ends the import when true (a stop).
    std::function<bool(const std::function<bool()>& stopAsked)> importPIC;
    std::function<bool()> setClrTSdata;
    std::function<bool()> setClrHistData;
    std::function<void()> errorSub;
    std::function<void()> setupLiveChart;
    std::function<void()> placeChartLabels;   // the value labels beside the traces
    std::function<void(const QString&)> setWindowCaption;
    // A control's top in layout units, and moving it to another top.
    std::function<double(QWidget*)> topOf;
    std::function<void(QWidget*, double)> setTop;
};

class DataView : public QObject {
    Q_OBJECT
public:
    explicit DataView(DataViewContext ctx, QObject* parent = nullptr);

    // The requests. True: nothing left for the caller to do (loaded, a
    // dialog cancelled, a failure already reported, the view left); false:
    // the link failed while the data view was active.
    bool getTSdata();
    bool getHistData();
    bool getCMdata();

    // The history graphs (the three graph buttons' presses and releases).
    void drawAveragePower();
    void drawAverageVoltage();
    void drawMaxMin();
    void showTreeAgain(bool fromMaxMin);

    // The chart table on the graph (after a chart memory read or file).
    void plotChartData();

    // Runs a device exchange of the view (the view's opening check of the
    // chart memory) as a turn of the window's exchanges (link/turns.h): a
    // click on the view's buttons meanwhile waits for its end instead of
    // running inside it. The result is f's (true when empty).
    bool exchange(const std::function<bool()>& f);

    const DataViewContext& context() const { return c_; }
    // The button of the transfer in progress (null when none). While a
    // transfer runs its button stays enabled and a press stops it: the
    // transfer's wait serves the user's input, with the view buttons and the
    // view's other buttons disabled from the request on.
    CWButton* transferButton() const { return transfer_; }
    // Stops the request in progress as a press of its busy button does (the
    // window's close): it ends at its next look (before its command is
    // written, at the next read), the busy button says "Stopping..." while
    // the rest of the reply is drained, and the request returns.
    void stop();
    // The busy button's caption from a stop until the rest of the reply has
    // been read and the line is free.
    static QString stoppingCaption();
    // The one line the tree shows when a log was loaded that holds no record
    // (an erased log downloaded, or an empty table opened).
    static QString nothingLoadedText();

private:
    enum class Request { Events, History, ChartMemory };
    // Sets Value without running the handler.
    static void quietlySet(CWButton* b, bool value);
    void onRequest(Request which, bool value);
    void onErase(bool history, bool value);
    // The view emptied before a request: no tree, graph or graph button.
    void emptyStateFor();
    void setFiveEnabled(bool on);
    void setModeButtonsEnabled(bool on);
    bool offlineRequest(CWButton* b, int entry) const;
    // The caption of a request button at rest: its entry, with the offline
    // marker in the offline view.
    QString restCaption(CWButton* b, int entry) const;
    void showProgressAt(double top);
    DownloadSteps transferSteps(CWButton* request, CWButton* clear, int restEntry);
    // The busy button becomes the stop button (and stops being it).
    void beginTransfer(CWButton* request);
    void endTransfer();
    // A transfer stopped by its busy button (or the view left, or the window
    // closed): the controls back at once, the rest of the reply drained, what
    // was loaded before shown again; true. When the drain found the line gone
    // with the data view active, nothing is shown again and the result is
    // false (the caller then runs errorSub).
    bool stopTransfer(CWButton* request, int restEntry, CWButton* clear, int limitMs);
    // The port found the line gone (hang-up, I/O error) since it was opened.
    bool lineGone() const;
    // The message of a failed history download: entry 208, or none when the
    // line is gone (errorSub names it).
    int historyFailure() const;
    void hideProgress();
    // The exits of a failed request (the table of the kind is erased).
    bool failureExit(CWButton* request, int restEntry, CWButton* clear, core::DataTable* table,
                     int connectedMessage = 0);
    bool messageExit(CWButton* request, int restEntry, CWButton* clear, core::DataTable* table);
    void emptyTree(bool show);
    void sayNothingLoaded();
    void showEventTree();
    void showHistoryTree();
    // Adds an opened interval's value lines or an opened day's event lines.
    void openBranch(QTreeWidgetItem* item);
    void applyIdentity(const FileIdentity& id);
    // A refused file or a cancelled dialog leaves what was loaded before.
    void restoreLoaded();
    bool refuseFile(CWButton* request, int restEntry);

    DataViewContext c_;
    struct Loaded {
        core::DataTable ts, hist;
        core::ChartData chart;
        QByteArray raw;
    } before_;
    CWButton* transfer_ = nullptr;
    bool stopRequested_ = false;
    // While a transfer runs its wait serves the user's input (its busy
    // button stops it; every other button is disabled).
    std::optional<link::CommInputServed> served_;
    core::DataTable treeHist_;                  // the history the tree shows
    core::DataTable treeTs_;                    // the events the tree shows
};

} // namespace logdata
