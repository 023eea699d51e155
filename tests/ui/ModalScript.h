// Drives modal windows from the event loop: each step waits for a modal
// widget of its type, then acts on it (fills a file dialog, records and
// confirms a message box, works in the table window and closes it).
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

// What a message box showed.
struct SeenMessage {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};

class ModalScript : public QObject {
  public:
    ModalScript() { Poll(); }

    // Waits for a modal W and runs `act` on it.
    template <typename W>
    ModalScript& Then(const QString& what, std::function<void(W*)> act) {
        steps_.push_back({what, [](QWidget* w) { return qobject_cast<W*>(w) != nullptr; },
                          [act](QWidget* w) { act(qobject_cast<W*>(w)); }});
        return *this;
    }

    // Waits for a file dialog, types `path` into its name field and accepts.
    ModalScript& AcceptFile(const QString& path) {
        return Then<QFileDialog>("file dialog (accept " + path + ")", [path](QFileDialog* d) {
            d->selectFile(path);
            if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) edit->setText(path);
            static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, protected there
        });
    }

    // Waits for a file dialog and cancels it.
    ModalScript& RejectFile() {
        return Then<QFileDialog>("file dialog (cancel)", [](QFileDialog* d) { d->reject(); });
    }

    // Waits for a message box, records it into `seen` and clicks OK.
    ModalScript& ConfirmMessage(SeenMessage* seen) {
        return Then<QMessageBox>("message box", [seen](QMessageBox* box) {
            seen->text = box->text();
            seen->title = box->windowTitle();
            seen->icon = box->icon();
            seen->buttons = static_cast<int>(box->buttons().size());
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                ok->click();
            } else {
                box->reject();
            }
        });
    }

    // Steps not reached yet.
    QStringList Pending() const {
        QStringList out;
        for (const Step& s : steps_) out << s.what;
        return out;
    }
    // Modal windows that no step expected (they were closed).
    const QStringList& Unexpected() const { return unexpected_; }
    // True when every step ran and nothing unexpected appeared.
    bool Clean() const { return steps_.empty() && unexpected_.isEmpty(); }

  private:
    struct Step {
        QString what;
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> run;
    };

    void Poll() {
        // A fresh single shot each time, so polling goes on inside the nested
        // event loops that the steps themselves start.
        QTimer::singleShot(5, this, [this] { Poll(); });
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) {
            stranger_ = nullptr;
            return;
        }
        if (!steps_.empty() && steps_.front().matches(w) && w != busy_) {
            Step step = steps_.front();
            steps_.pop_front();
            QPointer<QWidget> previous = busy_;
            busy_ = w;
            step.run(w);
            busy_ = previous;
            return;
        }
        if (w == busy_) return;  // a step is still working in this window
        // Anything else left open for long would hang the test: note it and
        // close it.
        if (w != stranger_) {
            stranger_ = w;
            strangerSince_.start();
            return;
        }
        if (strangerSince_.elapsed() < 2000) return;
        QString what = w->metaObject()->className();
        if (auto* box = qobject_cast<QMessageBox*>(w)) what += ": " + box->text();
        unexpected_ << what;
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->reject();
        } else {
            w->close();
        }
        stranger_ = nullptr;
    }

    std::deque<Step> steps_;
    QPointer<QWidget> busy_;
    QPointer<QWidget> stranger_;
    QElapsedTimer strangerSince_;
    QStringList unexpected_;
};
