#include "ui/picker/PickerAccessible.h"

#include <QAccessibleWidget>
#include <QComboBox>

namespace {

class CPickerAccessible : public QAccessibleWidget {
public:
    explicit CPickerAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return static_cast<QComboBox*>(widget())->currentText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        return state;
    }
};

} // namespace

QAccessibleInterface* PickerAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("CListComboBox") && object && object->isWidgetType())
        return new CPickerAccessible(static_cast<QComboBox*>(object));
    return nullptr;
}
