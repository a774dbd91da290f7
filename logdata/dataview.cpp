#include "logdata/dataview.h"

#include "controls/cwbutton.h"
#include "controls/cwgraph.h"
#include "controls/cwslide.h"
#include "core/dictionary.h"
#include "link/modcomm.h"
#include "logdata/decoders.h"
#include "logdata/download.h"
#include "logdata/nuevents.h"
#include "logdata/readers.h"
#include "logdata/trees.h"
#include "platform/uiport.h"

#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <exception>
#include <utility>

namespace logdata {

namespace {

QString entry(int k) { return core::dictionary().text(k); }

void hideAll(std::initializer_list<QWidget*> ws) {
    for (QWidget* w : ws)
        if (w) w->hide();
}

// The progress slide sits this far below the top of the chart-memory button.
constexpr double kChartProgressOffset = 665.094;

// The history record an interval item shows.
constexpr int kIntervalRowRole = Qt::UserRole + 1;
// The event rows a day item holds: the first and how many (a QPoint).
constexpr int kDayRowsRole = Qt::UserRole + 2;

void colourLine(QTreeWidgetItem* item, const CodeColour& colour, CWSlide* recSlide) {
    switch (colour.kind) {
    case CodeColour::RecPointer:
        if (recSlide) item->setForeground(0, recSlide->pointers(colour.pointer).color());
        break;
    case CodeColour::Fixed: item->setForeground(0, QColor::fromRgb(colour.rgb)); break;
    case CodeColour::Default: break;
    }
}

// Adds the nodes to the tree in list order, each below its parent. The
// items are put together away from the tree and handed to it at once (one
// insertion into its model, not one per item: a full history has some
// 48,000), then the expanded ones are opened.
void fillTree(QTreeWidget* tree, const TreeNodes& nodes, CWSlide* recSlide) {
    tree->setUpdatesEnabled(false);
    QVector<QTreeWidgetItem*> items(nodes.size(), nullptr);
    QList<QTreeWidgetItem*> top;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const TreeNode& n = nodes[i];
        QTreeWidgetItem* parent = n.parent >= 0 && n.parent < i ? items[n.parent] : nullptr;
        auto* item = new QTreeWidgetItem(QStringList{n.text});
        if (parent) parent->addChild(item);
        else top.append(item);
        colourLine(item, n.colour, recSlide);
        // An interval's six value lines are added when it is opened
        // (DataView::openBranch): a full history has some 41,000. So are a
        // day's event lines, when the list holds the days alone.
        if (n.kind == TreeNode::Interval) {
            item->setData(0, kIntervalRowRole, n.row);
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        } else if (n.kind == TreeNode::Day && n.rows > 0) {
            item->setData(0, kDayRowsRole, QPoint(n.row, n.rows));
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
        items[i] = item;
    }
    tree->addTopLevelItems(top);
    for (qsizetype i = 0; i < nodes.size(); ++i)
        if (nodes[i].expanded) items[i]->setExpanded(true);
    tree->setUpdatesEnabled(true);
}

// The open dialog of the file branches, in the Desktop folder.
QString openLogFile(const QString& filter) {
    return platform::ui().openFileDialog(QString(), platform::ui().desktopFolder(), filter);
}
const QString kTableOrImage = QStringLiteral("Comma-Separated (*.csv);;Raw Data (*.dat);;All Files (*)");
const QString kTableOnly = QStringLiteral("Comma-Separated (*.csv)");

} // namespace

DataView::DataView(DataViewContext ctx, QObject* parent) : QObject(parent), c_(std::move(ctx)) {
    if (c_.TreeView1) connect(c_.TreeView1, &QTreeWidget::itemExpanded, this, &DataView::openBranch);
    connect(c_.tsDataBtn, &CWButton::valueChanged, this,
            [this](bool v) { onRequest(Request::Events, v); });
    connect(c_.histDataBtn, &CWButton::valueChanged, this,
            [this](bool v) { onRequest(Request::History, v); });
    connect(c_.cmDataBtn, &CWButton::valueChanged, this,
            [this](bool v) { onRequest(Request::ChartMemory, v); });
    connect(c_.clrTsDataBtn, &CWButton::valueChanged, this, [this](bool v) { onErase(false, v); });
    connect(c_.clrHistDataBtn, &CWButton::valueChanged, this, [this](bool v) { onErase(true, v); });

    connect(c_.PavgHistBtn, &CWButton::valueChanged, this, [this](bool v) {
        if (v) drawAveragePower();
        else showTreeAgain(false);
    });
    connect(c_.VavgHistBtn, &CWButton::valueChanged, this, [this](bool v) {
        if (v) drawAverageVoltage();
        else showTreeAgain(false);
    });
    // The chart-memory button has a row of its own, clear of the series
    // toggles: the max/min graph leaves it shown or hidden as it was.
    connect(c_.maxMinHistBtn, &CWButton::valueChanged, this, [this](bool v) {
        const bool chartMemoryShown = !c_.cmDataBtn->isHidden();
        if (v) drawMaxMin();
        else showTreeAgain(true);
        c_.cmDataBtn->setVisible(chartMemoryShown);
    });
    // Each series toggle flips its curve, whatever its own value says (the
    // graph draws the change when the event loop runs again, once for a
    // max/min press that sets all four).
    const std::pair<CWButton*, int> toggles[] = {
        {c_.vMaxBtn, 7}, {c_.vMinBtn, 6}, {c_.iMaxBtn, 2}, {c_.pMaxBtn, 3}};
    for (const auto& [button, plot] : toggles) {
        const int p = plot;
        connect(button, &CWButton::valueChanged, this, [this, p](bool) {
            CWGraphPlot pl = c_.CWGraph2->plots(p);
            pl.setVisible(!pl.visible());
        });
    }
}

// ---------------------------------------------------------------------
// Clicks during an exchange
// ---------------------------------------------------------------------

bool DataView::exchange(const std::function<bool()>& f) {
    const link::ExchangeTurns::Turn turn(c_.link->turns);
    return !f || f();
}

void DataView::quietlySet(CWButton* b, bool value) {
    const bool enabled = b->isEnabled();
    b->setEnabled(false);
    b->setDown(false);
    b->setValue(value);
    b->setEnabled(enabled);
}

// ---------------------------------------------------------------------
// Buttons
// ---------------------------------------------------------------------

void DataView::setFiveEnabled(bool on) {
    for (CWButton* b : {c_.tsDataBtn, c_.clrTsDataBtn, c_.histDataBtn, c_.cmDataBtn, c_.clrHistDataBtn})
        b->setEnabled(on);
}

void DataView::setModeButtonsEnabled(bool on) {
    for (CWButton* b : c_.modeButtons)
        if (b) b->setEnabled(on);
}

bool DataView::offlineRequest(CWButton* b, int k) const {
    return b->onText() == entry(k) + QLatin1Char(' ') + entry(132);
}

QString DataView::restCaption(CWButton* b, int k) const {
    // Offline the button keeps saying that it opens a file.
    return offlineRequest(b, k) ? b->onText() : entry(k);
}

void DataView::emptyTree(bool show) {
    c_.TreeView1->clear();
    if (show) c_.TreeView1->show();
    else c_.TreeView1->hide();
}

void DataView::emptyStateFor() {
    hideAll({c_.saveBtn, c_.expertBtn});
    // A pressed graph button is released first (its release brings the tree
    // back, hidden again below), so that none stays pressed behind a hidden
    // button to act on the next log loaded.
    for (CWButton* b : {c_.PavgHistBtn, c_.VavgHistBtn, c_.maxMinHistBtn}) b->setValue(false);
    hideAll({c_.PavgHistBtn, c_.VavgHistBtn, c_.maxMinHistBtn, c_.vMaxBtn, c_.vMinBtn, c_.iMaxBtn,
             c_.pMaxBtn});
    emptyTree(false);
    c_.CWGraph2->clearData();
    c_.CWGraph2->hide();
}

void DataView::onRequest(Request which, bool value) {
    if (!value) return;
    if (transfer_) {
        // A press of the busy button stops its transfer; nothing else starts.
        stop();
        return;
    }
    // What is loaded now, kept for a file that is refused or a cancelled dialog.
    before_ = {*c_.tsData, *c_.histData, *c_.chartData, c_.unit->rawData};
    if (which == Request::ChartMemory) c_.chartData->clear();
    if (!*c_.dataMode) return;
    const link::ExchangeTurns::Turn turn(c_.link->turns);
    stopRequested_ = false;
    setFiveEnabled(false);
    // A download greys the view buttons from its start: its wait serves the
    // user's input (for the busy button), so a view button must take none.
    const bool download = !(which == Request::Events    ? offlineRequest(c_.tsDataBtn, 36)
                            : which == Request::History ? offlineRequest(c_.histDataBtn, 37)
                                                        : offlineRequest(c_.cmDataBtn, 38));
    if (download) setModeButtonsEnabled(false);
    emptyStateFor();
    bool ok = true;
    switch (which) {
    case Request::Events: ok = getTSdata(); break;
    case Request::History: ok = getHistData(); break;
    case Request::ChartMemory: ok = getCMdata(); break;
    }
    endTransfer();
    if (download) setModeButtonsEnabled(true);
    stopRequested_ = false;
    // The release of the press may have come while the button was disabled
    // and been lost: let the push button up again without running its handler.
    CWButton* const pressed = which == Request::Events    ? c_.tsDataBtn
                              : which == Request::History ? c_.histDataBtn
                                                          : c_.cmDataBtn;
    if (pressed->value()) quietlySet(pressed, false);
    if (ok) {
        setFiveEnabled(true);
        return;
    }
    *c_.dataMode = false;
    if (c_.errorSub) c_.errorSub();
}

void DataView::onErase(bool history, bool value) {
    if (!value) return;
    const bool yes = platform::ui().askYesNo(QStringLiteral("Clear?"));
    // The question took the press's release: the button comes up here,
    // whatever the answer and however the erase ends.
    CWButton* const pressed = history ? c_.clrHistDataBtn : c_.clrTsDataBtn;
    if (pressed->value()) quietlySet(pressed, false);
    if (!yes) return;
    if (!*c_.dataMode) return;
    // Without a unit there is nothing to erase: say so and send nothing.
    if (!c_.unit->connected || !link::commIsOpen(c_.link->comPort)) {
        platform::ui().message(entry(169));
        return;
    }
    const link::ExchangeTurns::Turn turn(c_.link->turns);
    setFiveEnabled(false);
    const auto& erase = history ? c_.setClrHistData : c_.setClrTSdata;
    if (erase && !erase()) {
        *c_.dataMode = false;
        if (c_.errorSub) c_.errorSub();
        return;
    }
    c_.TreeView1->clear();
    if (history) {
        // The graph goes: a pressed graph button is released (its release
        // shows the emptied tree), so no button reads pressed over nothing.
        for (CWButton* b : {c_.PavgHistBtn, c_.VavgHistBtn, c_.maxMinHistBtn}) b->setValue(false);
        c_.CWGraph2->clearData();
        c_.CWGraph2->hide();
    }
    setFiveEnabled(true);
    hideAll({c_.saveBtn, c_.expertBtn});
}

// ---------------------------------------------------------------------
// Progress and exits
// ---------------------------------------------------------------------

void DataView::showProgressAt(double top) {
    if (c_.setTop) c_.setTop(c_.dataProgSlide, top);
    c_.dataProgSlide->setValue(0);
    c_.dataProgSlide->show();
}

void DataView::hideProgress() {
    c_.dataProgSlide->hide();
    c_.dataProgSlide->setValue(0);
}

bool DataView::failureExit(CWButton* request, int restEntry, CWButton* clear,
                           core::DataTable* table, int connectedMessage) {
    if (!c_.unit->connected) return messageExit(request, restEntry, clear, table);
    request->setOffText(restCaption(request, restEntry));
    if (connectedMessage) platform::ui().message(entry(connectedMessage));
    if (table) table->clear();
    else c_.chartData->clear();
    hideProgress();
    if (clear) clear->show();
    setModeButtonsEnabled(true);
    if (*c_.dataMode) {
        c_.link->Timer1.stop();
        return false;
    }
    return true;
}

bool DataView::messageExit(CWButton* request, int restEntry, CWButton* clear,
                           core::DataTable* table) {
    request->setOffText(restCaption(request, restEntry));
    if (table) table->clear();
    else c_.chartData->clear();
    hideProgress();
    if (clear) clear->show();
    setModeButtonsEnabled(true);
    c_.link->Timer1.stop();
    platform::ui().message(entry(169));
    return true;
}

// ---------------------------------------------------------------------
// Requests
// ---------------------------------------------------------------------

// The display steps of a log download in the view.
DownloadSteps DataView::transferSteps(CWButton* request, CWButton* clear, int restEntry) {
    DownloadSteps s;
    s.checkCable = c_.checkCOMsettings;
    s.busy = [this, request, clear] {
        request->setOffText(entry(79));
        double top = 0;
        if (clear) {
            top = c_.topOf ? c_.topOf(clear) : 0;
            clear->hide();
        } else if (c_.topOf) {
            top = c_.topOf(request) + kChartProgressOffset;
        }
        showProgressAt(top);
        setModeButtonsEnabled(false);
        beginTransfer(request);
    };
    s.progress = [this](double p) { c_.dataProgSlide->setValue(p); };
    s.restore = [this, request, clear, restEntry] {
        endTransfer();
        if (clear) clear->show();
        hideProgress();
        setModeButtonsEnabled(true);
        request->setOffText(restCaption(request, restEntry));
    };
    s.stillWanted = [this] { return *c_.dataMode && !stopRequested_; };
    return s;
}

void DataView::beginTransfer(CWButton* request) {
    // The busy button is the stop button: one press stops the transfer. The
    // release of the press that started it may have been lost while the
    // button was disabled; it comes up first, so that the next press is a
    // press (and the busy caption shows). A stop asked for before it (the
    // window closed during the drain) stands.
    transfer_ = request;
    if (!served_) served_.emplace();
    quietlySet(request, false);
    request->setEnabled(true);
}

void DataView::endTransfer() {
    served_.reset();
    if (CWButton* b = std::exchange(transfer_, nullptr)) {
        // Up first: the release of a stop pressed by hand comes after this,
        // to a disabled button, and a button held down would show its
        // request's caption instead of what the drain says.
        quietlySet(b, false);
        b->setEnabled(false);
    }
}

bool DataView::stopTransfer(CWButton* request, int restEntry, CWButton* clear, int limitMs) {
    // The stop shows at once; the unit goes on sending the rest of its reply,
    // which is read and dropped before anything else may talk on the line.
    // Meanwhile the busy button says that the download is being stopped (the
    // data and view buttons stay disabled); at rest once the line is free.
    endTransfer();
    request->setOffText(stoppingCaption());
    request->repaint();
    c_.link->Timer1.stop();
    const bool lineUp = drainRestOfReply(*c_.link, 250, limitMs);
    request->setOffText(restCaption(request, restEntry));
    hideProgress();
    if (clear) clear->show();
    setModeButtonsEnabled(true);
    // The line gone meanwhile (the cable pulled, the unit switched off) ends
    // as every loss of the link does: the caller gives it up with the one
    // message that names the device.
    if (!lineUp) return !*c_.dataMode;
    // Nothing new is loaded: what was loaded before the request comes back.
    if (*c_.dataMode) restoreLoaded();
    return true;
}

void DataView::stop() { stopRequested_ = true; }

bool DataView::lineGone() const { return link::commReadFailed(c_.link->comPort); }

int DataView::historyFailure() const {
    // Entry 208 says the unit did not give its history as it should; a line
    // that is gone is said once, by the link's own message (errorSub).
    return lineGone() ? 0 : 208;
}

QString DataView::stoppingCaption() { return QStringLiteral("Stopping..."); }

bool DataView::getTSdata() {
    c_.tsData->clear();
    c_.histData->clear();
    c_.unit->rawData.clear();
    CWButton* const btn = c_.tsDataBtn;
    try {
        if (offlineRequest(btn, 36)) {
            const QString path = openLogFile(kTableOrImage);
            if (path.isEmpty()) {
                restoreLoaded();
                return true;
            }
            const EventFile f = readEventFile(path, c_.unit->voltageRating);
            if (f.error) return refuseFile(btn, 36);
            applyIdentity(f.id);
            *c_.tsData = f.log.table;
            c_.unit->rawData = f.rawData;
            showEventTree();
            return true;
        }
        if (c_.unit->deviceModel == 1) {
            c_.TreeView1->setToolTip(entry(214));
            beginTransfer(btn);
            const bool ok = !c_.importPIC || c_.importPIC([this] { return stopRequested_; });
            // A line found gone is a failure, a stop asked for or not.
            if (!ok && lineGone()) {
                endTransfer();
                return failureExit(btn, 36, c_.clrTsDataBtn, c_.tsData);
            }
            if (stopRequested_) return stopTransfer(btn, 36, nullptr, 2000);
            endTransfer();
            if (!ok) return failureExit(btn, 36, c_.clrTsDataBtn, c_.tsData);
            *c_.tsData = secondModelEvents(*c_.unit);
            showEventTree();
            return true;
        }
        DownloadSteps steps = transferSteps(btn, c_.clrTsDataBtn, 36);
        steps.checkCable = [this] {
            const bool ok = !c_.checkCOMsettings || c_.checkCOMsettings();
            if (ok) c_.TreeView1->setToolTip(QString());
            return ok;
        };
        steps.preSteps = [this] { return !c_.getPDevents || c_.getPDevents(); };
        QByteArray image;
        switch (downloadLog(*c_.link, kEventLogKind, steps, image)) {
        case DownloadEnd::Failed: return failureExit(btn, 36, c_.clrTsDataBtn, c_.tsData);
        case DownloadEnd::Stopped: return stopTransfer(btn, 36, c_.clrTsDataBtn, kEventLogKind.limitMs);
        case DownloadEnd::Done: break;
        }
        c_.unit->rawData = image;
        const EventLog log = decodeEventLog(image, c_.unit->voltageRating);
        if (log.status == Status::Failed) return failureExit(btn, 36, c_.clrTsDataBtn, c_.tsData);
        *c_.tsData = log.table;
        showEventTree();
        return true;
    } catch (const std::exception&) {
        return failureExit(btn, 36, c_.clrTsDataBtn, c_.tsData);
    }
}

bool DataView::getHistData() {
    c_.tsData->clear();
    c_.histData->clear();
    c_.unit->rawData.clear();
    CWButton* const btn = c_.histDataBtn;
    try {
        if (offlineRequest(btn, 37)) {
            const QString path = openLogFile(kTableOrImage);
            if (path.isEmpty()) {
                restoreLoaded();
                return true;
            }
            const HistoryFile f = readHistoryFile(path, c_.unit->voltageRating);
            if (f.error) return refuseFile(btn, 37);
            applyIdentity(f.id);
            *c_.histData = f.log.table;
            c_.unit->rawData = f.rawData;
            showHistoryTree();
            return true;
        }
        c_.link->timedOut = false;
        DownloadSteps steps = transferSteps(btn, c_.clrHistDataBtn, 37);
        QByteArray image;
        switch (downloadLog(*c_.link, kHistoryLogKind, steps, image)) {
        case DownloadEnd::Failed: return failureExit(btn, 37, c_.clrHistDataBtn, c_.histData, historyFailure());
        case DownloadEnd::Stopped:
            return stopTransfer(btn, 37, c_.clrHistDataBtn, kHistoryLogKind.limitMs);
        case DownloadEnd::Done: break;
        }
        c_.unit->rawData = image;
        const HistoryLog log = decodeHistory(image, c_.unit->voltageRating);
        if (log.status == Status::Failed)
            return failureExit(btn, 37, c_.clrHistDataBtn, c_.histData, 208);
        *c_.histData = log.table;
        if (log.status == Status::Empty) c_.histData->clear();
        showHistoryTree();
        return true;
    } catch (const std::exception&) {
        return failureExit(btn, 37, c_.clrHistDataBtn, c_.histData, historyFailure());
    }
}

bool DataView::getCMdata() {
    c_.chartData->clear();
    c_.link->timedOut = false;
    CWButton* const btn = c_.cmDataBtn;
    try {
        if (offlineRequest(btn, 38)) {
            const QString path = openLogFile(kTableOnly + QStringLiteral(";;Raw Data (*.dat)"));
            if (path.isEmpty()) {
                restoreLoaded();
                return true;
            }
            const ChartFile f = readChartFile(path);
            if (f.error || f.memory.status == Status::Failed) return refuseFile(btn, 38);
            applyIdentity(f.id);
            *c_.chartData = f.memory.chart;
            if (!f.rawData.isEmpty()) c_.unit->rawData = f.rawData;
            if (f.memory.status == Status::Ok) plotChartData();
            else sayNothingLoaded();
            btn->setOffText(restCaption(btn, 38));
            setModeButtonsEnabled(true);
            return true;
        }
        DownloadSteps steps = transferSteps(btn, nullptr, 38);
        steps.restore = nullptr;
        QByteArray image;
        const DownloadEnd end = readChartMemory(*c_.link, steps, image);
        endTransfer();
        switch (end) {
        case DownloadEnd::Failed: return failureExit(btn, 38, nullptr, nullptr);
        case DownloadEnd::Stopped: return stopTransfer(btn, 38, nullptr, 10000);
        case DownloadEnd::Done: break;
        }
        hideProgress();
        c_.unit->rawData = image;
        c_.link->Timer1.stop();
        btn->setOffText(entry(89));
        btn->repaint();
        c_.link->wait(100);
        const ChartMemory memory = decodeChartMemory(image);
        if (memory.status == Status::Failed) return failureExit(btn, 38, nullptr, nullptr);
        *c_.chartData = memory.chart;
        if (memory.status == Status::Ok) plotChartData();
        else sayNothingLoaded();
        btn->setOffText(restCaption(btn, 38));
        setModeButtonsEnabled(true);
        return true;
    } catch (const std::exception&) {
        return failureExit(btn, 38, nullptr, nullptr);
    }
}

QString DataView::nothingLoadedText() { return QStringLiteral("No records"); }

void DataView::sayNothingLoaded() {
    c_.TreeView1->clear();
    auto* line = new QTreeWidgetItem(c_.TreeView1, QStringList{nothingLoadedText()});
    line->setFlags(Qt::ItemIsEnabled);
    c_.TreeView1->show();
}

void DataView::showEventTree() {
    c_.TreeView1->clear();
    const bool any = !c_.tsData->isEmpty() && !(*c_.tsData)[0].isEmpty();
    if (any) {
        treeTs_ = *c_.tsData;
        fillTree(c_.TreeView1, eventTree(treeTs_, false), c_.recSlide);
    }
    else sayNothingLoaded();
    c_.TreeView1->show();
    c_.saveBtn->setVisible(any);
    c_.expertBtn->setVisible(any);
}

void DataView::openBranch(QTreeWidgetItem* item) {
    if (item->childCount() > 0) return;
    const QVariant day = item->data(0, kDayRowsRole);
    if (day.isValid()) {
        const int first = day.toPoint().x(), end = first + day.toPoint().y();
        if (first < 0 || treeTs_.size() < core::ts::FieldCount) return;
        for (const auto& field : treeTs_)
            if (end > field.size()) return;
        QList<QTreeWidgetItem*> lines;
        for (int r = first; r < end; ++r) {
            auto* line = new QTreeWidgetItem(QStringList{eventLine(treeTs_, r)});
            colourLine(line, pqColour(treeTs_[core::ts::Code][r]), c_.recSlide);
            lines << line;
        }
        item->addChildren(lines);
        return;
    }
    const QVariant row = item->data(0, kIntervalRowRole);
    if (!row.isValid()) return;
    const int r = row.toInt();
    if (r < 0 || treeHist_.size() < core::hist::FieldCount) return;
    for (const auto& field : treeHist_)
        if (r >= field.size()) return;
    QList<QTreeWidgetItem*> lines;
    for (const QString& line : historyValueLines(treeHist_, r)) lines << new QTreeWidgetItem(QStringList{line});
    item->addChildren(lines);
}

void DataView::showHistoryTree() {
    c_.TreeView1->clear();
    const bool any = !c_.histData->isEmpty() && (*c_.histData)[0].size() > 1;
    if (any) {
        treeHist_ = *c_.histData;
        fillTree(c_.TreeView1, historyTree(treeHist_, false), c_.recSlide);
    }
    else sayNothingLoaded();
    c_.TreeView1->show();
    c_.saveBtn->setVisible(any);
    c_.expertBtn->setVisible(any);
    if (any)
        for (CWButton* b : {c_.PavgHistBtn, c_.VavgHistBtn, c_.maxMinHistBtn}) b->show();
}

void DataView::applyIdentity(const FileIdentity& id) {
    link::UnitState& u = *c_.unit;
    if (id.userId) u.userId = *id.userId;
    if (id.firmwareVersion) u.firmwareVersion = *id.firmwareVersion;
    if (id.chipId) u.chipId = *id.chipId;
    if (id.voltageRating) u.voltageRating = *id.voltageRating;
    u.deviceModel = id.deviceModel;
    if (u.deviceModel == 1 && c_.setWindowCaption)
        c_.setWindowCaption(QStringLiteral("Zarn Brontil Diagnostic Tool:    ") + u.userId);
}

void DataView::restoreLoaded() {
    *c_.tsData = before_.ts;
    *c_.histData = before_.hist;
    c_.unit->rawData = before_.raw;
    if (c_.chartData->isEmpty()) *c_.chartData = before_.chart;
    if (!c_.tsData->isEmpty() && !(*c_.tsData)[0].isEmpty()) showEventTree();
    else if (!c_.histData->isEmpty() && (*c_.histData)[0].size() > 1) showHistoryTree();
}

bool DataView::refuseFile(CWButton* request, int restEntry) {
    request->setOffText(restCaption(request, restEntry));
    restoreLoaded();
    platform::ui().message(entry(169));
    return true;
}

} // namespace logdata
