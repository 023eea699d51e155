#include "windows/ListDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QSettings>

#include "windows/ListFolder.h"
#include "windows/OtherNames.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Qt's own dialog reads its history, last folder and view from the user's Qt
// settings ("QtProject") when it is made, and writes them back when it is
// destroyed. The program keeps nothing between runs, so the user's settings
// of this process are sent where no file can ever be made: a path under
// /dev/null, which is no folder, for root as well. Reading finds nothing
// there and writing fails quietly. Elsewhere than Unix the native settings
// live in the registry or in preferences, which this path does not reach.
void KeepNoDialogState() {
    static const bool once = [] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStringLiteral("/dev/null/filmbase"));
        return true;
    }();
    (void)once;
}

#ifdef Q_OS_WIN
// On Windows the dialog's settings are the registry's HKCU\Software\QtProject,
// which the path above does not reach. While the dialog is being made (it
// reads them) and destroyed (it writes them), this process's HKCU is a key
// that no longer exists: reading it finds nothing and making anything in it
// fails, on every version of Windows and under Wine. The key is volatile
// (never on disk) and deleted at once, before anything can be put in it.
class RegistryOutOfReach {
  public:
    RegistryOutOfReach() { Begin(); }
    ~RegistryOutOfReach() { End(); }
    RegistryOutOfReach(const RegistryOutOfReach&) = delete;
    RegistryOutOfReach& operator=(const RegistryOutOfReach&) = delete;

  protected:
    void Begin() {
        HKEY gone = nullptr;
        const std::wstring name =
            L"Software\\filmbase-gone-" + std::to_wstring(::GetCurrentProcessId());
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &gone, nullptr) != ERROR_SUCCESS) {
            return;
        }
        ::RegDeleteKeyW(HKEY_CURRENT_USER, name.c_str());
        if (::RegOverridePredefKey(HKEY_CURRENT_USER, gone) == ERROR_SUCCESS) overridden_ = true;
        ::RegCloseKey(gone);  // the override keeps a handle of its own
    }
    void End() {
        if (overridden_) ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        overridden_ = false;
    }

  private:
    bool overridden_ = false;
};

// Qt's dialog with the registry out of its reach while it is made, given
// its own widgets (which read the settings) and destroyed, and only then:
// the base class made first and destroyed last brackets QFileDialog's own
// constructor and destructor.
class ListFileDialog : private RegistryOutOfReach, public QFileDialog {
  public:
    ListFileDialog(QWidget* parent, Options options) : QFileDialog(parent) {
        setOptions(options);
        End();
    }
    ~ListFileDialog() override { Begin(); }
};
#endif

// The system's common dialog on Windows, with its Desktop, Documents and
// Downloads and its own names of sizes and types; Qt's own elsewhere.
QFileDialog* NewFileDialog(QWidget* parent, QFileDialog::Options options) {
#ifdef Q_OS_WIN
    return new ListFileDialog(parent, options);
#else
    auto* dialog = new QFileDialog(parent);
    dialog->setOptions(options | QFileDialog::DontUseNativeDialog);
    return dialog;
#endif
}

}  // namespace

QFileDialog* MakeListDialog(QWidget* parent, QFileDialog::AcceptMode mode) {
    KeepNoDialogState();
    QFileDialog* dialog = NewFileDialog(parent, QFileDialog::DontConfirmOverwrite);
    dialog->setDirectory(ListFolder());
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, &RememberListFolder);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("база фильмов (*.fff)"));
    dialog->setDefaultSuffix(QStringLiteral("fff"));
    // Qt names its own dialog "Open" or "Save As" in the user's language but
    // hands the system's an empty title, which Wine shows as none at all.
    if (dialog->windowTitle().isEmpty()) {
        dialog->setWindowTitle(QCoreApplication::translate(
            "QFileDialog", mode == QFileDialog::AcceptOpen ? "Open" : "Save As"));
    }
    // Lists the old program named in its own code page are opened too.
    if (mode == QFileDialog::AcceptOpen) new OtherNames(dialog);
    // Enter pressed in the name-completion list accepts the dialog through
    // the name field, and the list stays open after the dialog has gone: an
    // open popup takes the next click anywhere just to close itself.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        for (QCompleter* completer : dialog->findChildren<QCompleter*>()) {
            if (completer->popup()->isVisible()) completer->popup()->hide();
        }
    });
    return dialog;
}
