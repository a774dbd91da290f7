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

// Adds the nodes to the tree in list order, each below its parent.
void fillTree(QTreeWidget* tree, const TreeNodes& nodes, CWSlide* recSlide) {
    tree->setUpdatesEnabled(false);
    QVector<QTreeWidgetItem*> items(nodes.size(), nullptr);
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const TreeNode& n = nodes[i];
        QTreeWidgetItem* parent = n.parent >= 0 && n.parent < i ? items[n.parent] : nullptr;
        auto* item = parent ? new QTreeWidgetItem(parent, QStringList{n.text})
                            : new QTreeWidgetItem(tree, QStringList{n.text});
        switch (n.colour.kind) {
        case CodeColour::RecPointer:
            if (recSlide) item->setForeground(0, recSlide->pointers(n.colour.pointer).color());
            break;
        case CodeColour::Fixed: item->setForeground(0, QColor::fromRgb(n.colour.rgb)); break;
        case CodeColour::Default: break;
        }
        items[i] = item;
        if (n.expanded) item->setExpanded(true);
    }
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
    connect(c_.maxMinHistBtn, &CWButton::valueChanged, this, [this](bool v) {
        if (v) drawMaxMin();
        else showTreeAgain(true);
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

void DataView::emptyTree(bool show) {
    c_.TreeView1->clear();
    if (show) c_.TreeView1->show();
    else c_.TreeView1->hide();
}

void DataView::emptyStateFor(Request which) {
    CWGraph* g = c_.CWGraph2;
    const auto clearGraph = [&] {
        g->clearData();
        g->hide();
    };
    const auto releaseGraphButtons = [&] {
        for (CWButton* b : {c_.PavgHistBtn, c_.VavgHistBtn, c_.maxMinHistBtn}) {
            b->hide();
            b->setValue(false);
        }
    };
    switch (which) {
    case Request::Events:
        hideAll({c_.saveBtn, c_.expertBtn});
        emptyTree(false);
        hideAll({c_.PavgHistBtn, c_.VavgHistBtn, c_.maxMinHistBtn, c_.vMaxBtn, c_.vMinBtn,
                 c_.iMaxBtn, c_.pMaxBtn});
        clearGraph();
        break;
    case Request::History:
        hideAll({c_.saveBtn, c_.expertBtn});
        releaseGraphButtons();
        emptyTree(false);
        clearGraph();
        break;
    case Request::ChartMemory:
        emptyTree(false);
        hideAll({c_.saveBtn, c_.expertBtn});
        hideAll({c_.vMaxBtn, c_.vMinBtn, c_.iMaxBtn, c_.pMaxBtn});
        releaseGraphButtons();
        clearGraph();
        break;
    }
    // A released graph button shows the tree again; the request starts empty.
    c_.TreeView1->hide();
    g->hide();
}

void DataView::onRequest(Request which, bool value) {
    if (!value) return;
    if (transfer_) {
        // A press of the busy button stops its transfer; nothing else starts.
        stopRequested_ = true;
        return;
    }
    // What is loaded now, kept for a file that is refused or a cancelled dialog.
    before_ = {*c_.tsData, *c_.histData, *c_.chartData, c_.unit->rawData};
    if (which == Request::ChartMemory) c_.chartData->clear();
    if (!*c_.dataMode) return;
    setFiveEnabled(false);
    emptyStateFor(which);
    bool ok = true;
    switch (which) {
    case Request::Events: ok = getTSdata(); break;
    case Request::History: ok = getHistData(); break;
    case Request::ChartMemory: ok = getCMdata(); break;
    }
    if (CWButton* b = std::exchange(transfer_, nullptr)) b->setEnabled(false);
    stopRequested_ = false;
    // The release of the press may have come while the button was disabled
    // and been lost: let the push button up again without running its handler.
    CWButton* const pressed = which == Request::Events    ? c_.tsDataBtn
                              : which == Request::History ? c_.histDataBtn
                                                          : c_.cmDataBtn;
    if (pressed->value()) {
        const bool enabled = pressed->isEnabled();
        pressed->setEnabled(false);
        pressed->setValue(false);
        pressed->setEnabled(enabled);
    }
    if (ok) {
        setFiveEnabled(true);
        return;
    }
    *c_.dataMode = false;
    if (c_.errorSub) c_.errorSub();
}

void DataView::onErase(bool history, bool value) {
    if (!value) return;
    if (!platform::ui().askYesNo(QStringLiteral("Clear?"))) return;
    if (!*c_.dataMode) return;
    // Without a unit there is nothing to erase: say so and send nothing.
    if (!c_.unit->connected || !link::commIsOpen(c_.link->comPort)) {
        platform::ui().message(entry(169));
        return;
    }
    setFiveEnabled(false);
    const auto& erase = history ? c_.setClrHistData : c_.setClrTSdata;
    if (erase && !erase()) {
        *c_.dataMode = false;
        if (c_.errorSub) c_.errorSub();
        return;
    }
    c_.TreeView1->clear();
    if (history) {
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
    request->setOffText(entry(restEntry));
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
    request->setOffText(entry(restEntry));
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

namespace {

// The display steps of a log download in the view.
DownloadSteps viewSteps(DataViewContext& c, CWButton* request, CWButton* clear, int restEntry,
                        const std::function<void(double)>& showAt, CWButton*& transfer,
                        bool& stopRequested) {
    DownloadSteps s;
    s.checkCable = c.checkCOMsettings;
    s.busy = [&c, request, clear, showAt, &transfer, &stopRequested] {
        request->setOffText(entry(79));
        double top = 0;
        if (clear) {
            top = c.topOf ? c.topOf(clear) : 0;
            clear->hide();
        } else if (c.topOf) {
            top = c.topOf(request) + kChartProgressOffset;
        }
        showAt(top);
        for (CWButton* b : c.modeButtons)
            if (b) b->setEnabled(false);
        // The busy button is the stop button.
        stopRequested = false;
        transfer = request;
        request->setEnabled(true);
    };
    s.progress = [&c](double p) { c.dataProgSlide->setValue(p); };
    s.restore = [&c, request, clear, restEntry, &transfer] {
        transfer = nullptr;
        request->setEnabled(false);
        if (clear) clear->show();
        c.dataProgSlide->hide();
        c.dataProgSlide->setValue(0);
        for (CWButton* b : c.modeButtons)
            if (b) b->setEnabled(true);
        request->setOffText(entry(restEntry));
    };
    s.stillWanted = [&c, &stopRequested] { return *c.dataMode && !stopRequested; };
    return s;
}

} // namespace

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
            if (c_.importPIC && !c_.importPIC()) return failureExit(btn, 36, c_.clrTsDataBtn, c_.tsData);
            *c_.tsData = secondModelEvents(*c_.unit);
            showEventTree();
            return true;
        }
        DownloadSteps steps = viewSteps(c_, btn, c_.clrTsDataBtn, 36,
                                        [this](double top) { showProgressAt(top); },
                                        transfer_, stopRequested_);
        steps.checkCable = [this] {
            const bool ok = !c_.checkCOMsettings || c_.checkCOMsettings();
            if (ok) c_.TreeView1->setToolTip(QString());
            return ok;
        };
        steps.preSteps = [this] { return !c_.getPDevents || c_.getPDevents(); };
        QByteArray image;
        switch (downloadLog(*c_.link, kEventLogKind, steps, image)) {
        case DownloadEnd::Failed: return failureExit(btn, 36, c_.clrTsDataBtn, c_.tsData);
        case DownloadEnd::Stopped: return true;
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
        DownloadSteps steps = viewSteps(c_, btn, c_.clrHistDataBtn, 37,
                                        [this](double top) { showProgressAt(top); },
                                        transfer_, stopRequested_);
        QByteArray image;
        switch (downloadLog(*c_.link, kHistoryLogKind, steps, image)) {
        case DownloadEnd::Failed: return failureExit(btn, 37, c_.clrHistDataBtn, c_.histData, 208);
        case DownloadEnd::Stopped: return true;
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
        return failureExit(btn, 37, c_.clrHistDataBtn, c_.histData, 208);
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
            if (f.error || f.memory.status != Status::Ok) return refuseFile(btn, 38);
            applyIdentity(f.id);
            *c_.chartData = f.memory.chart;
            if (!f.rawData.isEmpty()) c_.unit->rawData = f.rawData;
            plotChartData();
            btn->setOffText(entry(38));
            setModeButtonsEnabled(true);
            return true;
        }
        DownloadSteps steps = viewSteps(c_, btn, nullptr, 38,
                                        [this](double top) { showProgressAt(top); },
                                        transfer_, stopRequested_);
        steps.restore = nullptr;
        QByteArray image;
        switch (readChartMemory(*c_.link, steps, image)) {
        case DownloadEnd::Failed: return failureExit(btn, 38, nullptr, nullptr);
        case DownloadEnd::Stopped:
            // The view was left: put the controls back, nothing is loaded.
            btn->setOffText(entry(38));
            hideProgress();
            setModeButtonsEnabled(true);
            c_.link->Timer1.stop();
            return true;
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
        btn->setOffText(entry(38));
        setModeButtonsEnabled(true);
        return true;
    } catch (const std::exception&) {
        return failureExit(btn, 38, nullptr, nullptr);
    }
}

void DataView::showEventTree() {
    c_.TreeView1->clear();
    const bool any = !c_.tsData->isEmpty() && !(*c_.tsData)[0].isEmpty();
    if (any) fillTree(c_.TreeView1, eventTree(*c_.tsData), c_.recSlide);
    c_.TreeView1->show();
    c_.saveBtn->setVisible(any);
    c_.expertBtn->setVisible(any);
}

void DataView::showHistoryTree() {
    c_.TreeView1->clear();
    const bool any = !c_.histData->isEmpty() && (*c_.histData)[0].size() > 1;
    if (any) fillTree(c_.TreeView1, historyTree(*c_.histData), c_.recSlide);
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
    request->setOffText(entry(restEntry));
    restoreLoaded();
    platform::ui().message(entry(169));
    return true;
}

} // namespace logdata
