#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QAbstractItemView;
class QButtonGroup;
class QWidget;

namespace platform {

// What screen readers are told of the windows beyond what Qt tells them: a window that is no dialog is
// a frame, an image control a picture, and a panel of rows drawn by the program (AccessibleList) a list.
// Installed once; every window's constructor asks for it, so that it is there before any window shows.
void InstallAccessibleInterfaces();

// The edit field of each editable combo box of a window takes the box's name: a screen reader that
// reads the field where the user types reads the box's label.
void NameEditFields(QWidget *window);

// The buttons of an exclusive group, one down at a time, are radio buttons to screen readers: they read
// the choice the focus is on, and no longer the one that goes up as another goes down (as they do for
// check boxes, which Qt makes of checkable tool buttons). Called once the group holds its buttons.
void ShowAsChoices(QButtonGroup *group);

// The current item of an item view becomes the screen reader's focus each time the view takes the
// keyboard focus. Qt tells screen readers only of the view as it takes the focus (and of its current item
// when the item changes), and a screen reader without the view's selection (Qt's bridge gives it none)
// reads the view alone: coming into it, the user would not hear the item the keys are on. Owned by the
// view.
class CurrentItemOnEntry : public QObject {
    Q_OBJECT
public:
    explicit CurrentItemOnEntry(QAbstractItemView *view);

signals:
    // Each item told of as the focus, whether a screen reader listens or not.
    void Sent(QAccessibleInterface *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Tell();

    QAbstractItemView *m_view;
};

// A panel of rows that the program draws itself, shown to screen readers as a list whose items are the
// rows that hold an entry: each named, the current one selected, and focused while the control that
// takes the list's keys has the keyboard focus. Owned by the panel.
class AccessibleList : public QObject {
    Q_OBJECT
public:
    struct Row {
        bool shown = false; // the row holds an entry; a row without one is left out of the list
        QString name;
        QString description;
        bool current = false;
    };
    using RowOf = std::function<Row(int row)>;

    // The list's name is the panel's accessible name. rows: the row widgets, in order; rowOf tells what
    // each shows now. keys: the control that takes the list's keys, or none for a list that is only looked
    // at; choose, when given, makes a row current as a click on it does.
    AccessibleList(QWidget *panel, std::vector<QWidget *> rows, RowOf rowOf, QWidget *keys = nullptr,
                   std::function<void(int row)> choose = {});

    // The list a panel shows, or none.
    static AccessibleList *Of(const QObject *panel);
    const std::vector<QWidget *> &rowWidgets() const { return m_rows; }
    int indexOf(const QObject *rowWidget) const;
    Row row(int index) const { return m_rowOf(index); }
    bool takesKeys() const { return !m_keys.isNull(); }
    bool hasKeyboardFocus() const;
    void Choose(int index) const;

    // The rows changed: screen readers are told, once the present event is handled, of the rows that came
    // and went, of names that changed and of the current row; a current row that changed while the list
    // has the keyboard focus takes the screen reader's focus.
    void Changed();

signals:
    // Each update sent to screen readers, whether one listens or not.
    void Sent(QWidget *widget, QAccessible::Event type);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Report();
    void Send(QWidget *widget, QAccessible::Event type);

    QWidget *m_panel;
    std::vector<QWidget *> m_rows;
    RowOf m_rowOf;
    QPointer<QWidget> m_keys;
    std::function<void(int)> m_choose;
    // What screen readers were told last.
    std::vector<Row> m_reported;
    bool m_focusReported = false;
    bool m_reportPending = false;
};

} // namespace platform
