/*
 * Implements the window contract over real Qt widgets. Each accessor looks a control up by its
 * object name under the root, caches it, and casts it to the widget kind it needs; a missing name
 * or a different kind makes a setter do nothing and a getter return an empty value. Every accessor
 * runs its work through onWindowThread, so a call from a worker runs on the root's thread while
 * the worker blocks. Progress bars keep the written maximum and position in dynamic properties and
 * derive the shown range from them. Worker message boxes sit in a shared list so that beginClosing
 * can close them and release the workers waiting on them.
 */
#include "gui/qt-window.h"

#include <algorithm>
#include <condition_variable>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>

#include "gui/album-list-view.h"
#include "shell/control-names.h"

namespace app::qt {

namespace {

// Caption of both the modal box and the boxes opened for workers.
char const* const BoxCaption = "信息：";
// The progress bar keeps the maximum written and the position held at it,
// and reads back what it holds, as the other windows do.
char const* const PositionProperty = "tervalaPosition";
char const* const MaximumProperty = "tervalaMaximum";

// Copies the view with its length, so the text does not need a terminating null.
QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The log box shows line feeds; the entries carry "\r\n".
QString ForDisplay(std::string const& text)
{
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// A maximum of 0 or less still gives the range 0..1, since Qt shows 0..0 as a busy indicator. The
// value is clamped into 0..maximum: with maximum 0 and position 5 the range is 0..1 and the value
// is 0.
void ShowProgress(QProgressBar* bar)
{
    int const maximum = bar->property(MaximumProperty).toInt();
    int const position = bar->property(PositionProperty).toInt();
    bar->setRange(0, std::max(maximum, 1));
    bar->setValue(std::clamp(position, 0, std::max(maximum, 0)));
}

}  // namespace

// State shared by a waiting worker and its dialog on the window thread. `done` is guarded by
// `mutex` and signalled through `closed`. Because it is shared, it lives as long as the worker,
// the dialog's connections or m_boxes still hold it.
struct QtWindow::WorkerBox {
    std::mutex mutex;
    std::condition_variable closed;
    bool done = false;
    QPointer<QMessageBox> dialog;  // window thread only

    // This can run several times for one box (finished, destroyed, beginClosing); a repeated call
    // only sets `done` again.
    void finish()
    {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        closed.notify_all();
    }
};

// The thread is taken from the root once; every call compares against it to choose between running
// at once and queueing.
QtWindow::QtWindow(QWidget* root) : m_root(root), m_thread(root->thread()) {}

QWidget* QtWindow::find(QString const& name)
{
    if (!m_root) return nullptr;
    // A cached QPointer that went null because its widget was destroyed falls through to a fresh
    // search.
    if (auto known = m_controls.constFind(name); known != m_controls.constEnd() && *known) return *known;
    // The root can match its own name. findChild searches all descendants. A miss is not cached,
    // so the search is repeated on the next call.
    auto* widget = m_root->objectName() == name ? m_root.data() : m_root->findChild<QWidget*>(name);
    if (widget) m_controls.insert(name, widget);
    return widget;
}

AlbumListView* QtWindow::albumList()
{
    return qobject_cast<AlbumListView*>(find(QString::fromUtf8(controls::AlbumList)));
}

std::string QtWindow::text(std::string_view control)
{
    // The first cast that matches decides. Plain-text boxes give "\r\n" line ends, the form
    // setText accepts. A missing control or another kind gives "".
    return onWindowThread([this, name = FromUtf8(control)]() -> std::string {
        QWidget* widget = find(name);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
        if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
        if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
            return box->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString();
        }
        if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title().toStdString();
        if (auto* spin = qobject_cast<QSpinBox*>(widget)) return QString::number(spin->value()).toStdString();
        return {};
    });
}

void QtWindow::setText(std::string_view control, std::string const& text)
{
    onWindowThread([this, name = FromUtf8(control), value = QString::fromStdString(text)] {
        QWidget* widget = find(name);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->setText(value);
            // Puts the cursor at the start so a long value shows its beginning, not its end.
            edit->setCursorPosition(0);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(value);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(value);
        } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
            box->setPlainText(QString(value).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            group->setTitle(value);
        } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            // As for check boxes: writing does not raise the change handler.
            QSignalBlocker const quiet(spin);
            // Non-numeric text reads as 0, and the spin box then clamps the value to its own
            // range.
            spin->setValue(value.toInt());
        }
    });
}

bool QtWindow::isChecked(std::string_view control)
{
    return onWindowThread([this, control = std::string(control)] {
        auto* button = find<QAbstractButton>(control);
        return button && button->isChecked();
    });
}

void QtWindow::setChecked(std::string_view control, bool checked)
{
    onWindowThread([this, control = std::string(control), checked] {
        auto* button = find<QAbstractButton>(control);
        if (!button) return;
        // A radio button is unticked by ticking its partner; allow it here
        // so the program can write either state as the contract says.
        bool const exclusive = button->autoExclusive();
        // Only unticking turns exclusivity off, because Qt refuses to untick an auto-exclusive
        // button directly. Ticking keeps it on, so the partner is unticked as usual.
        if (!checked) button->setAutoExclusive(false);
        button->setChecked(checked);
        button->setAutoExclusive(exclusive);
    });
}

bool QtWindow::isShown(std::string_view control)
{
    // Hidden by the design, not by being on a page behind another.
    return onWindowThread([this, control = std::string(control)] {
        QWidget* widget = find(FromUtf8(control));
        // isVisible would also be false for controls on an unselected tab page, which is why
        // isHidden is used.
        return widget != nullptr && !widget->isHidden();
    });
}

void QtWindow::setVisible(std::string_view control, bool visible)
{
    onWindowThread([this, control = std::string(control), visible] {
        if (QWidget* widget = find(FromUtf8(control))) widget->setVisible(visible);
    });
}

void QtWindow::setEnabled(std::string_view control, bool enabled)
{
    onWindowThread([this, control = std::string(control), enabled] {
        if (QWidget* widget = find(FromUtf8(control))) widget->setEnabled(enabled);
    });
}

int QtWindow::progressPosition(std::string_view control)
{
    return onWindowThread([this, control = std::string(control)] {
        auto* bar = find<QProgressBar>(control);
        return bar ? bar->property(PositionProperty).toInt() : 0;
    });
}

int QtWindow::progressMaximum(std::string_view control)
{
    return onWindowThread([this, control = std::string(control)] {
        auto* bar = find<QProgressBar>(control);
        return bar ? bar->property(MaximumProperty).toInt() : 0;
    });
}

void QtWindow::setProgressPosition(std::string_view control, int position)
{
    onWindowThread([this, control = std::string(control), position] {
        if (auto* bar = find<QProgressBar>(control)) {
            // The stored position is capped at the stored maximum but not raised from below: with
            // maximum 10, writing 15 stores 10, and a negative value is kept and only clamped for
            // display.
            bar->setProperty(PositionProperty, std::min(position, bar->property(MaximumProperty).toInt()));
            ShowProgress(bar);
        }
    });
}

void QtWindow::setProgressMaximum(std::string_view control, int maximum)
{
    onWindowThread([this, control = std::string(control), maximum] {
        if (auto* bar = find<QProgressBar>(control)) {
            bar->setProperty(MaximumProperty, maximum);
            // Lowering the maximum pulls the position down with it: position 8 with a new maximum
            // of 5 stores 5, and that is what progressPosition reads back.
            if (bar->property(PositionProperty).toInt() > maximum) bar->setProperty(PositionProperty, maximum);
            ShowProgress(bar);
        }
    });
}

void QtWindow::appendLog(std::string const& entry)
{
    // The line ends are converted before the call crosses threads. Inserting at the end with a
    // cursor adds no paragraph break of its own, unlike appendPlainText. The box then scrolls to
    // its last line.
    onWindowThread([this, value = ForDisplay(entry)] {
        auto* box = find<QPlainTextEdit>(controls::LogBox);
        if (!box) return;
        QTextCursor cursor(box->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(value);
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    });
}

void QtWindow::clearRows()
{
    onWindowThread([this] {
        if (auto* list = albumList()) list->clearRows();
    });
}

int QtWindow::appendRow()
{
    return onWindowThread([this] {
        auto* list = albumList();
        // -1 when there is no list. From a worker after closing has begun, onWindowThread returns
        // the value-initialised 0 instead.
        return list ? list->appendRow() : -1;
    });
}

int QtWindow::rowCount()
{
    return onWindowThread([this] {
        auto* list = albumList();
        return list ? list->rowCount() : 0;
    });
}

std::string QtWindow::cellText(int row, int column)
{
    return onWindowThread([this, row, column] {
        auto* list = albumList();
        return list ? list->cellText(row, column).toStdString() : std::string();
    });
}

void QtWindow::setCellText(int row, int column, std::string const& text)
{
    onWindowThread([this, row, column, value = QString::fromStdString(text)] {
        if (auto* list = albumList()) list->setCellText(row, column, value);
    });
}

void QtWindow::setCellImage(int row, int column, int imageIndex)
{
    onWindowThread([this, row, column, imageIndex] {
        if (auto* list = albumList()) list->setCellImage(row, column, imageIndex);
    });
}

int QtWindow::rowCheckState(int row)
{
    return onWindowThread([this, row] {
        auto* list = albumList();
        return list ? list->rowCheckState(row) : 0;
    });
}

void QtWindow::setRowCheckState(int row, int state)
{
    onWindowThread([this, row, state] {
        if (auto* list = albumList()) list->setRowCheckState(row, state);
    });
}

void QtWindow::setColumnWidth(int column, int width)
{
    onWindowThread([this, column, width] {
        if (auto* list = albumList()) list->setDesignColumnWidth(column, width);
    });
}

void QtWindow::selectRow(int row)
{
    onWindowThread([this, row] {
        if (auto* list = albumList()) list->selectRow(row);
    });
}

int QtWindow::addCoverImage(net::Bytes const& picture)
{
    // Decoding is the window's work too: the image list belongs to it.
    return onWindowThread([this, &picture] {
        auto* list = albumList();
        return list ? list->addCoverImage(picture) : -1;
    });
}

net::DateTime QtWindow::dateTime(std::string_view control)
{
    return onWindowThread([this, control = std::string(control)] {
        // Stays default-constructed when no date-time picker has that name. The fields go in year,
        // month, day, hour, minute, second order.
        net::DateTime when;
        if (auto* picker = find<QDateTimeEdit>(control)) {
            QDateTime const value = picker->dateTime();
            when = {value.date().year(), value.date().month(), value.date().day(),
                    value.time().hour(), value.time().minute(), value.time().second()};
        }
        return when;
    });
}

void QtWindow::messageBox(std::string const& text)
{
    QString const value = QString::fromStdString(text);
    if (QThread::currentThread() == m_thread) {
        // Once closing has begun, the window thread shows no more boxes. The modal box's exec runs
        // its own event loop until the user answers.
        if (m_closing.load()) return;
        QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(BoxCaption), value, QMessageBox::Ok, m_root);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        return;
    }
    // The box is registered before it is shown, so beginClosing can finish it even when the show
    // request is skipped because closing has just begun.
    auto box = std::make_shared<WorkerBox>();
    {
        std::lock_guard lock(m_boxesMutex);
        m_boxes.push_back(box);
    }
    onWindowThread([this, box, value] { showWorkerBox(box, value); });
    {
        std::unique_lock lock(box->mutex);
        // Closing finishes every box, so this wait always ends.
        box->closed.wait(lock, [&] { return box->done || m_closing.load(); });
    }
    std::lock_guard lock(m_boxesMutex);
    // The dialog's connections keep their own references, so removing the box here does not end
    // them.
    std::erase(m_boxes, box);
}

void QtWindow::showWorkerBox(std::shared_ptr<WorkerBox> const& box, QString const& text)
{
    // Parented to the root and deleted on close. `box->dialog` is a QPointer, so beginClosing sees
    // null once the dialog is gone.
    auto* dialog = new QMessageBox(QMessageBox::NoIcon, QString::fromUtf8(BoxCaption), text, QMessageBox::Ok, m_root);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    box->dialog = dialog;
    // Either an answer from the user or the dialog's destruction along with the root wakes the
    // worker.
    QObject::connect(dialog, &QDialog::finished, dialog, [box] { box->finish(); });
    QObject::connect(dialog, &QObject::destroyed, [box] { box->finish(); });
    dialog->show();
}

void QtWindow::processEvents()
{
    if (QThread::currentThread() == m_thread) {
        // On the window thread this simply pumps the pending events.
        QCoreApplication::processEvents();
        return;
    }
    // The round trip itself lets the window handle what was queued before it.
    onWindowThread([] {});
}

// Without a handler set by onVerificationOffer, the address is dropped.
void QtWindow::offerVerification(std::string const& address)
{
    onWindowThread([this, value = QString::fromStdString(address)] {
        if (m_verificationHandler) m_verificationHandler(value);
    });
}

void QtWindow::onVerificationOffer(std::function<void(QString const& address)> handler)
{
    m_verificationHandler = std::move(handler);
}

void QtWindow::windowStep(std::function<void()> const& step)
{
    // `step` is used by reference because the call completes before windowStep returns.
    onWindowThread([&step] { step(); });
}

void QtWindow::beginClosing()
{
    // Calls already queued test this flag when they run and skip their work, so a blocked worker
    // is released without touching widgets.
    m_closing.store(true);
    std::vector<std::shared_ptr<WorkerBox>> boxes;
    {
        std::lock_guard lock(m_boxesMutex);
        // The list is copied so that the loop does not walk m_boxes while woken workers erase
        // their entries under the same mutex.
        boxes = m_boxes;
    }
    for (auto const& box : boxes) {
        if (box->dialog) box->dialog->close();
        // Finishing directly also covers boxes whose dialog was never shown or is already gone.
        box->finish();
    }
}

}  // namespace app::qt
