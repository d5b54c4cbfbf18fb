/*
 * Reads a dialog description from the first search folder where it opens, connects its controls to
 * the driver's event interface and runs it modally. loadUserInterface must succeed before exec,
 * which otherwise returns kNotADialog. Control signals pass through deliver, which forwards them
 * only while exec holds running_ true.
 */
#include "UiDialogService.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUiLoader>

UiDialogService::UiDialogService(X2GUIEventInterface* events, QStringList searchPath, DialogScript script,
                                 std::ostream* log)
    : events_(events), searchPath_(std::move(searchPath)), script_(std::move(script)), log_(log) {}

UiDialogService::~UiDialogService() = default;

int UiDialogService::loadUserInterface(const char* fileName, int /*deviceType*/, int /*instanceIndex*/) {
    if (!fileName) return kFileNotFound;
    // Folders are tried in order. A file that opens but holds no QDialog ends the search with
    // kNotADialog.
    for (const QString& dir : searchPath_) {
        QFile file(QDir(dir).filePath(QString::fromUtf8(fileName)));
        if (!file.open(QFile::ReadOnly)) continue;
        QUiLoader loader;
        std::unique_ptr<QWidget> widget(loader.load(&file));
        auto* dialog = qobject_cast<QDialog*>(widget.get());
        if (!dialog) return kNotADialog;
        // Both pointers name the same object, so ownership is given up here and taken by dialog_
        // below.
        widget.release();
        // Cleared first because reset destroys any earlier dialog, which the exchange would
        // otherwise still point to.
        exchange_.setRoot(nullptr);
        dialog_.reset(dialog);
        exchange_.setRoot(dialog);
        connectEvents();
        return 0;
    }
    return kFileNotFound;
}

void UiDialogService::deliver(const QString& control, const char* signal) {
    if (!running_ || !events_) return;
    // Control "gain" with signal "clicked" becomes "on_gain_clicked".
    const QByteArray event = ("on_" + control + "_" + signal).toUtf8();
    events_->uiEvent(&exchange_, event.constData());
}

void UiDialogService::connectEvents() {
    for (QCheckBox* box : dialog_->findChildren<QCheckBox*>()) {
        const QString name = box->objectName();
        QObject::connect(box, &QCheckBox::stateChanged, dialog_.get(),
                         [this, name](int) { deliver(name, "stateChanged"); });
    }
    for (QComboBox* box : dialog_->findChildren<QComboBox*>()) {
        const QString name = box->objectName();
        QObject::connect(box, qOverload<int>(&QComboBox::currentIndexChanged), dialog_.get(),
                         [this, name](int) { deliver(name, "currentIndexChanged"); });
    }
    for (QAbstractButton* button : dialog_->findChildren<QAbstractButton*>()) {
        // A QCheckBox is a QAbstractButton too; without this skip one tick would also send
        // "clicked".
        if (qobject_cast<QCheckBox*>(button)) continue;
        const QString name = button->objectName();
        QObject::connect(button, &QAbstractButton::clicked, dialog_.get(),
                         [this, name](bool) { deliver(name, "clicked"); });
    }
}

int UiDialogService::exec(bool& pressedOK) {
    pressedOK = false;
    if (!dialog_) return kNotADialog;
    running_ = true;
    if (log_) *log_ << "x2-host: dialog " << dialog_->objectName().toStdString() << (script_ ? ", scripted" : "") << "\n";
    if (script_) {
        // The timer fires only once the event loop inside exec() below is running.
        QDialog* dialog = dialog_.get();
        QTimer::singleShot(0, dialog, [this, dialog] { script_(*dialog, exchange_); });
    }
    const int result = dialog_->exec();
    running_ = false;
    pressedOK = result == QDialog::Accepted;
    return 0;
}
