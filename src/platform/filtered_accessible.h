#pragma once
// What a screen reader finds of a widget: the widget with only those of its
// children that a filter keeps (drawing-only pieces and flashing effects left out).

#include <QAccessibleWidget>
#include <QWidget>

namespace platform {

class FilteredAccessible : public QAccessibleWidget {
public:
    using Filter = bool (*)(const QWidget*);
    FilteredAccessible(QWidget* w, QAccessible::Role role, Filter finds) : QAccessibleWidget(w, role), finds_(finds) {}

    int childCount() const override { return int(readable().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> list = readable();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        return int(readable().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> readable() const {
        QList<QWidget*> list;
        for (QObject* o : widget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isWindow() && finds_(w)) list.append(w);
        }
        return list;
    }

    Filter finds_;
};

}  // namespace platform
