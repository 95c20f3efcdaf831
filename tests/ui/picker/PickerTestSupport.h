#pragma once

#include "ui/picker/CComboListCtrlExt.h"
#include "ui/picker/DropListLayout.h"
#include "ui/picker/ListStyles.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// One QApplication for the whole test program.
class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "picker_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            m_app = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

// What the window shows on the (offscreen) screen right now: the backing store,
// so frames drawn outside a paint cycle count too.
inline QImage ScreenPixels(QWidget* widget) {
    QWidget* top = widget->window();
    const QPoint at = widget->mapTo(top, QPoint(0, 0));
    return top->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage();
}

inline QColor Pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// The drop-down list set up the way the main window does it.
inline void ConfigureLikeMainWindow(CSkinListCtrl* list) {
    ConfigureDropList(*list);
}

inline void AddNetworkRows(CSkinListCtrl* list, int count) {
    for (int row = 0; row < count; ++row) {
        list->InsertItem(row, QStringLiteral("Net%1").arg(row));
        list->SetItemText(row, 1, QStringLiteral("Infrastructure"));
        list->SetItemText(row, 2, QString::number(90 - row % 90));
        list->SetItemText(row, 3, QStringLiteral("Yes"));
        list->SetItemText(row, 4, QStringLiteral("WPA2-Personal"));
        list->SetItemData(row, 1000 + row);
    }
}
