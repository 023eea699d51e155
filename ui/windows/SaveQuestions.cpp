/*
 * Asks the user before a save that could lose films, and words the report of a save that left the
 * file damaged. The two public questions choose the text; both go through one warning box with
 * three buttons, and its answer goes back as a SaveAnswer for the caller to act on, since nothing
 * here writes a file. DamagedSaveText opens no box: it returns the words and leaves showing them
 * to the caller.
 */
#include "windows/SaveQuestions.h"

#include <QMessageBox>
#include <QPushButton>

#include "base/CorePath.h"
#include "base/Messages.h"

namespace {

// A warning with "Записать поверх", "Сохранить как…" and "Не сохранять", the
// last the default and what Escape and the close box give.
SaveAnswer AskToWriteOver(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), text, QMessageBox::NoButton, parent);
    QPushButton* over = box.addButton(QStringLiteral("Записать поверх"), QMessageBox::AcceptRole);
    QPushButton* elsewhere =
        box.addButton(QStringLiteral("Сохранить как…"), QMessageBox::ActionRole);
    QPushButton* keep = box.addButton(QStringLiteral("Не сохранять"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    // Whatever is not one of the two other buttons falls through to kDontSave, so closing the box
    // cannot count as leave to write.
    if (box.clickedButton() == over) return SaveAnswer::kWriteOver;
    if (box.clickedButton() == elsewhere) return SaveAnswer::kSaveAs;
    return SaveAnswer::kDontSave;
}

}  // namespace

SaveAnswer AskWriteOverPartList(QWidget* parent, const QString& name) {
    return AskToWriteOver(
        parent, QStringLiteral("Список прочитан не полностью: файл %1 не удалось прочитать "
                               "целиком (чтение прервалось, или файл в это время менялся). "
                               "Если сохранить список, то, что есть в окне, будет записано "
                               "поверх всего файла, и фильмы, которых в окне нет, пропадут. "
                               "Записать список поверх файла?")
                    .arg(name));
}

SaveAnswer AskWriteOverChanged(QWidget* parent, const table::SaveConflict& conflict,
                               const QString& name) {
    using Kind = table::FileChangedError::Kind;
    QString text;
    // The link is looked at before the reason: whatever Reason() says, a link gets its own text
    // with its target.
    if (!conflict.LinkTarget().empty()) {
        // A link where the list was may be another user's trap: where it
        // leads is what the user must see before saying yes.
        text = QStringLiteral(
                   "Под именем %1 теперь символическая ссылка, а не файл, из которого открыт "
                   "список. Ссылка ведёт к %2. Записать список поверх?")
                   .arg(name, ShownPath(conflict.LinkTarget()));
        // Returned here with both places filled: the arg() at the end would search the finished
        // text again and replace a "%1" that is part of the file's name.
        return AskToWriteOver(parent, text);
    }
    // Each text below keeps one %1, filled after the switch. A new Kind needs a case here, or the
    // box would ask with an empty text.
    switch (conflict.Reason()) {
        case Kind::kReplaced:
            text = QStringLiteral(
                "Под именем %1 теперь другой файл, не тот, из которого открыт список. "
                "Записать список поверх него?");
            break;
        case Kind::kChanged:
            text = QStringLiteral(
                "Файл %1 изменён другой программой после того, как список был открыт. "
                "Записать список поверх этих изменений?");
            break;
        case Kind::kGone:
            text = QStringLiteral(
                "Файл %1 удалён или переименован другой программой после того, как список "
                "был открыт. Записать список под этим именем?");
            break;
    }
    return AskToWriteOver(parent, text.arg(name));
}

QString DamagedSaveText(const table::SaveDamaged& damage, const QString& name) {
    // An empty path means that no copy of the old list was kept, so the text asks the user not to
    // close the window.
    if (damage.CopyPath().empty()) {
        return QStringLiteral(
                   "Ошибка сохранения в файл: файл списка %1 повреждён, и прежний список "
                   "сохранить не удалось. Список в этом окне цел: не закрывайте окно и "
                   "сохраните его ещё раз.")
            .arg(name);
    }
    // One arg() call replaces %1 and %2 in a single pass, so a "%2" inside the file's name stays
    // as it is.
    return QStringLiteral(
               "Ошибка сохранения в файл: файл списка %1 повреждён. Прежний список целиком "
               "сохранён в файле %2. Список в этом окне цел: сохраните его ещё раз.")
        .arg(name, ShownPath(damage.CopyPath()));
}
