#include "platform/accessibility.h"

#include "platform/imagecontrol.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QWidget>

namespace platform {
namespace {

// The list: only the rows that hold an entry are its items.
class ListInterface : public QAccessibleWidget {
public:
    ListInterface(QWidget *panel, AccessibleList *list)
        : QAccessibleWidget(panel, QAccessible::List), m_list(list) {}

    int childCount() const override { return static_cast<int>(shownRows().size()); }
    QAccessibleInterface *child(int index) const override {
        const std::vector<QWidget *> rows = shownRows();
        if (index < 0 || index >= static_cast<int>(rows.size()))
            return nullptr;
        return QAccessible::queryAccessibleInterface(rows[static_cast<size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        const std::vector<QWidget *> rows = shownRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (child && child->object() == rows[i])
                return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface *focusChild() const override {
        if (!m_list->hasKeyboardFocus())
            return nullptr;
        for (QWidget *row : shownRows())
            if (m_list->row(m_list->indexOf(row)).current)
                return QAccessible::queryAccessibleInterface(row);
        return nullptr;
    }

private:
    std::vector<QWidget *> shownRows() const {
        std::vector<QWidget *> shown;
        const std::vector<QWidget *> &rows = m_list->rowWidgets();
        for (size_t i = 0; i < rows.size(); ++i)
            if (m_list->row(static_cast<int>(i)).shown)
                shown.push_back(rows[i]);
        return shown;
    }

    AccessibleList *m_list;
};

// A row of the list: its entry's name, selected when current, focused while the list has the keys.
class RowInterface : public QAccessibleWidget {
public:
    RowInterface(QWidget *row, AccessibleList *list)
        : QAccessibleWidget(row, QAccessible::ListItem), m_list(list) {}

    QString text(QAccessible::Text t) const override {
        const AccessibleList::Row row = current();
        if (t == QAccessible::Name)
            return row.name;
        if (t == QAccessible::Description)
            return row.description;
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        const AccessibleList::Row row = current();
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = state.invisible || !row.shown;
        // Rows of a list that is only looked at are neither chosen nor focused.
        state.selectable = m_list->takesKeys();
        state.focusable = m_list->takesKeys();
        state.selected = row.current;
        state.focused = row.current && m_list->hasKeyboardFocus();
        return state;
    }
    // The row's icon and label are what its name says.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
    void doAction(const QString &action) override {
        if (action == QAccessibleActionInterface::pressAction())
            m_list->Choose(m_list->indexOf(widget()));
    }

private:
    AccessibleList::Row current() const { return m_list->row(m_list->indexOf(widget())); }

    AccessibleList *m_list;
};

// A combo box, named by its label as every other field. (On Linux Qt names a combo box by the text it
// shows and leaves its label to the group box around it.) The text it shows is read in its edit field;
// one that is not editable has none, and gives its text as its description.
class ComboBoxInterface : public QAccessibleWidget {
public:
    explicit ComboBoxInterface(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value || (t == QAccessible::Description && !box()->lineEdit()))
            return box()->currentText();
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty() && !box()->lineEdit())
            return box()->currentText();
        if (t == QAccessible::Name || t == QAccessible::Description)
            return QAccessibleWidget::text(t);
        return QString();
    }
    int childCount() const override { return box()->lineEdit() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->lineEdit())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        if (!child)
            return -1;
        if (child->object() == box()->view())
            return 0;
        return box()->lineEdit() && child->object() == box()->lineEdit() ? 1 : -1;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = box()->view()->isVisible();
        state.collapsed = !state.expanded;
        state.editable = box()->isEditable();
        return state;
    }
    QStringList actionNames() const override {
        return {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QString &action) override {
        if (action != QAccessibleActionInterface::showMenuAction() &&
            action != QAccessibleActionInterface::pressAction())
            return;
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

private:
    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }
};

// Set on a button group whose buttons are shown as radio buttons.
const char kChoices[] = "platformChoices";

// A button of a group of choices: a radio button, checked while it is down; press chooses it.
class ChoiceInterface : public QAccessibleWidget {
public:
    explicit ChoiceInterface(QAbstractButton *button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{QAccessibleActionInterface::pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override {
        if (action == QAccessibleActionInterface::pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

QAccessibleInterface *CreateInterface(const QString &className, QObject *object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (AccessibleList *list = AccessibleList::Of(widget))
        return new ListInterface(widget, list);
    if (AccessibleList *list = AccessibleList::Of(widget->parentWidget()); list && list->indexOf(widget) >= 0)
        return new RowInterface(widget, list);
    // Asked for already while the form is built, before the box is made editable.
    if (className == QLatin1String("QComboBox"))
        return new ComboBoxInterface(static_cast<QComboBox *>(widget));
    if (auto *button = qobject_cast<QAbstractButton *>(widget);
        button && button->group() && button->group()->property(kChoices).toBool())
        return new ChoiceInterface(button);
    if (className == QLatin1String("ImageControl"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    // A window of its own that is no dialog, box or menu: Qt's classes for those come first in the chain.
    if (className == QLatin1String("QWidget") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(CreateInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void ShowAsChoices(QButtonGroup *group) {
    InstallAccessibleInterfaces();
    group->setProperty(kChoices, true);
    // Interfaces Qt made while the form was built are dropped: the next ones asked for are the choices'.
    for (QAbstractButton *button : group->buttons())
        QAccessible::deleteAccessibleInterface(
            QAccessible::uniqueId(QAccessible::queryAccessibleInterface(button)));
}

CurrentItemOnEntry::CurrentItemOnEntry(QAbstractItemView *view) : QObject(view), m_view(view) {
    view->installEventFilter(this);
}

bool CurrentItemOnEntry::eventFilter(QObject *watched, QEvent *event) {
    // Qt tells of the view's focus after the view's focus-in handler: the item's focus comes after that.
    if (watched == m_view && event->type() == QEvent::FocusIn)
        QMetaObject::invokeMethod(this, &CurrentItemOnEntry::Tell, Qt::QueuedConnection);
    return false;
}

void CurrentItemOnEntry::Tell() {
    const QModelIndex current = m_view->currentIndex();
    if (!m_view->hasFocus() || !current.isValid())
        return;
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(m_view);
    QAccessibleTableInterface *table = view ? view->tableInterface() : nullptr;
    QAccessibleInterface *item = table ? table->cellAt(current.row(), current.column()) : nullptr;
    const int child = item ? view->indexOfChild(item) : -1;
    if (child < 0)
        return;
    emit Sent(item);
    QAccessibleEvent focus(m_view, QAccessible::Focus);
    focus.setChild(child);
    QAccessible::updateAccessibility(&focus);
}

void NameEditFields(QWidget *window) {
    for (QComboBox *box : window->findChildren<QComboBox *>())
        if (QLineEdit *field = box->lineEdit(); field && field->accessibleName().isEmpty())
            field->setAccessibleName(box->accessibleName());
}

AccessibleList::AccessibleList(QWidget *panel, std::vector<QWidget *> rows, RowOf rowOf, QWidget *keys,
                               std::function<void(int row)> choose)
    : QObject(panel), m_panel(panel), m_rows(std::move(rows)), m_rowOf(std::move(rowOf)), m_keys(keys),
      m_choose(std::move(choose)) {
    setObjectName(QStringLiteral("AccessibleList"));
    InstallAccessibleInterfaces();
    // Qt makes interfaces for some controls while their form is built (a label's text set, a row hidden):
    // those of the panel and its rows are dropped, so that the next ones asked for are the list's.
    for (QWidget *widget : m_rows)
        QAccessible::deleteAccessibleInterface(
            QAccessible::uniqueId(QAccessible::queryAccessibleInterface(widget)));
    QAccessible::deleteAccessibleInterface(
        QAccessible::uniqueId(QAccessible::queryAccessibleInterface(panel)));
    if (keys)
        keys->installEventFilter(this);
}

AccessibleList *AccessibleList::Of(const QObject *panel) {
    return panel ? panel->findChild<AccessibleList *>(QStringLiteral("AccessibleList"),
                                                      Qt::FindDirectChildrenOnly)
                 : nullptr;
}

int AccessibleList::indexOf(const QObject *rowWidget) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i] == rowWidget)
            return static_cast<int>(i);
    return -1;
}

bool AccessibleList::hasKeyboardFocus() const {
    return m_keys && m_keys->hasFocus();
}

void AccessibleList::Choose(int index) const {
    if (m_choose && index >= 0 && row(index).shown)
        m_choose(index);
}

void AccessibleList::Changed() {
    if (m_reportPending)
        return;
    m_reportPending = true;
    QMetaObject::invokeMethod(this, &AccessibleList::Report, Qt::QueuedConnection);
}

bool AccessibleList::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_keys && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        Changed();
    return QObject::eventFilter(watched, event);
}

void AccessibleList::Send(QWidget *widget, QAccessible::Event type) {
    emit Sent(widget, type);
    QAccessibleEvent event(widget, type);
    QAccessible::updateAccessibility(&event);
}

void AccessibleList::Report() {
    m_reportPending = false;
    std::vector<Row> now;
    now.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        now.push_back(row(static_cast<int>(i)));
    const bool first = m_reported.size() != now.size();
    bool reordered = first;
    int current = -1;
    bool currentChanged = first;
    for (size_t i = 0; i < now.size(); ++i) {
        QWidget *widget = m_rows[i];
        const Row was = first ? Row() : m_reported[i];
        if (now[i].current)
            current = static_cast<int>(i);
        if (now[i].shown != was.shown)
            reordered = true;
        if (!now[i].shown)
            continue;
        if (now[i].name != was.name)
            Send(widget, QAccessible::NameChanged);
        if (now[i].description != was.description)
            Send(widget, QAccessible::DescriptionChanged);
        if (now[i].current != was.current) {
            currentChanged = currentChanged || now[i].current;
            Send(widget, now[i].current ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
        }
        if (now[i].current && now[i].name != was.name)
            currentChanged = true;
    }
    if (reordered) {
        Send(m_panel, QAccessible::ObjectReorder);
    }
    // The screen reader's focus follows the current row while the list has the keys: it reads the entry
    // under the highlight, not the scroll bar that takes the keys.
    const bool focused = hasKeyboardFocus() && current >= 0;
    if (focused && (currentChanged || !m_focusReported)) {
        Send(m_rows[static_cast<size_t>(current)], QAccessible::Focus);
    }
    m_focusReported = focused;
    m_reported = std::move(now);
}

} // namespace platform
