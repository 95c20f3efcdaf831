// Times the picker's drop-down with 1,000 rows: one full paint of the list, its
// header and both skinned scroll bars, and one thumb-drag step (the move, the
// list's scroll and the repaint it causes). Prints the median of repeated runs
// against one 60 Hz frame (16 ms).
#include "bench/support/BenchFigures.h"
#include "ui/picker/CComboListCtrlExt.h"
#include "ui/picker/CListComboBox.h"
#include "ui/picker/DropListLayout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kRows = 1000;
constexpr int kRuns = 41;

void Report(const char* what, const std::vector<double>& ms) {
    const auto [low, high] = std::minmax_element(ms.begin(), ms.end());
    std::printf("%-34s median %7.3f ms  min %7.3f  max %7.3f  (%zu runs, frame budget 16 ms)\n", what,
                Median(ms), *low, *high, ms.size());
}

void Configure(CComboListCtrlExt* list) {
    ConfigureDropList(*list);
    for (int row = 0; row < kRows; ++row) {
        list->InsertItem(row, QStringLiteral("Network-%1").arg(row));
        list->SetItemText(row, 1, QStringLiteral("Infrastructure"));
        list->SetItemText(row, 2, QString::number(row % 100));
        list->SetItemText(row, 3, QStringLiteral("Yes"));
        list->SetItemText(row, 4, QStringLiteral("WPA2-Personal"));
    }
}
} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget window;
    window.setGeometry(0, 0, 568, 278);
    auto* list = new CComboListCtrlExt;
    auto* picker = new CListComboBox(list, &window);
    picker->setGeometry(16, 76, 533, 24);
    Configure(list);
    window.show();
    picker->OpenDropList();
    QTest::qWait(50);
    std::printf("drop-down %dx%d with %d rows\n", list->width(), list->height(), kRows);

    std::vector<double> paint;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QPixmap listShot = list->grab(); // the list with its header and its skinned bars
        paint.push_back(timer.nsecsElapsed() / 1e6);
    }
    Report("full paint (list, header, bars)", paint);

    CSkinVerticleScrollbar* bar = list->VerticalBar();
    bar->SyncThumb();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(6, bar->ThumbTop() + 13));
    std::vector<double> drag;
    const int travel = bar->height() - 62 - 36;
    for (int i = 0; i < kRuns; ++i) {
        const int y = 36 + 13 + (i * 7) % travel;
        QElapsedTimer timer;
        timer.start();
        QTest::mouseMove(bar, QPoint(6, y));
        QCoreApplication::processEvents(); // the repaints the scroll asked for
        drag.push_back(timer.nsecsElapsed() / 1e6);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(6, bar->ThumbTop() + 13));
    Report("thumb-drag step", drag);
    std::printf("the drag left the list at row %d of %d\n", list->GetScrollPos(Qt::Vertical),
                list->GetScrollLimit(Qt::Vertical));
    delete list;
    return 0;
}
