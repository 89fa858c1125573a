#include "platform/FileDialogs.hpp"

#include "widgets/ViewText.hpp"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QUrl>

#include <memory>

namespace ambertrove::FileDialogs {

namespace {

// Calls `done` once, with the dialog's first chosen local path, when the dialog that closed is gone. The
// dialog writes its own settings (the folders last visited) as it goes; what the answer starts, a scan of
// the home folder for one, must not find that file and its lock file appearing under it.
void finishWith(QFileDialog* dialog, Done done) {
    // Nothing until the dialog finished: one destroyed with its window unanswered calls nothing.
    auto chosen = std::make_shared<std::optional<std::optional<QString>>>();
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen](int result) {
        chosen->emplace();
        if (result == QDialog::Accepted) {
            const QList<QUrl> urls = dialog->selectedUrls();
            if (!urls.isEmpty() && urls.first().isLocalFile())
                **chosen = urls.first().toLocalFile();
        }
    });
    // No context object: the dialog itself is what is going. The answer runs once it is wholly gone, never
    // inside its destructor.
    QObject::connect(dialog, &QObject::destroyed, [chosen, done = std::move(done)] {
        if (!done || !*chosen)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [chosen, done] { done(**chosen); }, Qt::QueuedConnection);
    });
}

// The message as a line of the dialog's own layout, when the dialog is Qt's (a native one has no room).
void addMessage(QFileDialog* dialog, const QString& message) {
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    if (!grid || message.isEmpty())
        return;
    auto* label = new QLabel(message, dialog);
    label->setObjectName(QStringLiteral("ambertroveDialogMessage"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
}

QFileDialog* makeDialog(QWidget* parent, const QString& title) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

} // namespace

QFileDialog* chooseFolder(QWidget* parent, const FolderRequest& request, Done done) {
    QFileDialog* dialog = makeDialog(parent, request.title.isEmpty() ? request.message : request.title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.acceptLabel.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, ViewText::withoutMnemonic(request.acceptLabel));
    if (!request.directory.isEmpty())
        dialog->setDirectory(request.directory);
    finishWith(dialog, std::move(done));
    dialog->open();
    addMessage(dialog, request.title.isEmpty() ? QString() : request.message);
    return dialog;
}

QFileDialog* chooseBackupFolder(QWidget* parent, const QString& lastParent, Done done) {
    FolderRequest request;
    request.title = QStringLiteral("Choose a backup folder");
    request.message = QStringLiteral("Files will be copied here, verified, then moved to Trash.");
    request.acceptLabel = QStringLiteral("Back up & Move to Trash");
    request.directory = lastParent;
    return chooseFolder(parent, request, std::move(done));
}

QFileDialog* chooseSaveFile(QWidget* parent, const QString& proposedName, const QString& directory,
                            Done done) {
    QFileDialog* dialog = makeDialog(parent, QString());
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (!directory.isEmpty())
        dialog->setDirectory(directory);
    dialog->selectFile(proposedName);
    finishWith(dialog, std::move(done));
    dialog->open();
    return dialog;
}

} // namespace ambertrove::FileDialogs
