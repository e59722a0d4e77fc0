#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <deque>
#include <optional>

class QDialog;
class QWidget;

namespace tidelark {

// Every message box, file dialog and colour chooser of the program goes
// through here, so a test can answer them in advance and no test ever
// blocks on a modal window.
//
// A box the teacher must answer never opens where it cannot be seen: it
// belongs to the program's window in front (the always-on-top panel included),
// opens above it with the keyboard focus, and stays on top of other programs
// when none of ours is showing. `parent` names the window that asks, or none for
// what the program says on its own (a reminder, a start-up notice): either way the
// box goes over whatever window of the program is in front at that moment.
class Dialogs {
public:
    enum class Buttons { Ok, OkCancel, YesNo };
    enum class Icon { None, Information, Question, Warning, Critical };
    enum class Answer { Ok, Cancel, Yes, No };

    // One message as the program put it to the teacher.
    struct Asked {
        QString title;
        QString text;
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
    };

    virtual ~Dialogs() = default;

    // Shows a message box and returns the button the teacher chose.
    Answer message(QWidget* parent, const QString& title, const QString& text, Buttons buttons = Buttons::Ok,
                   Icon icon = Icon::None);
    // An open-file dialog; empty when cancelled.
    QString openFile(QWidget* parent, const QString& caption, const QString& filter);
    // A save-file dialog proposing a file name; empty when cancelled. Tests answer it with answerNextFile.
    QString saveFile(QWidget* parent, const QString& caption, const QString& suggestedName, const QString& filter);
    // The colour chooser; empty when cancelled.
    std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial);
    // The colour chooser offering these custom colours (up to sixteen) beside its basic ones.
    std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial, const QList<QColor>& customColours);
    // An open-file dialog that starts in `folder` (empty: wherever the dialog likes), with
    // filters written as "description|pattern" pairs, joined by "|"; empty when cancelled.
    QString chooseFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);

    // One file dialog as the program opened it.
    struct FileAsked {
        QString caption;
        QString folder;
        QString filter;
    };

    // For tests: the next questions are answered with these, in order, without a window.
    void answerNext(Answer answer) { answers_.push_back(answer); }
    void answerNextFile(const QString& path) { files_.push_back(path); }
    void answerNextColour(std::optional<QColor> colour) { colours_.push_back(colour); }
    // Every message asked so far, answered or shown.
    const QList<Asked>& asked() const { return asked_; }
    // The custom colours the last colour chooser offered.
    const QList<QColor>& offeredCustomColours() const { return offeredCustomColours_; }
    // Every file dialog of chooseFile so far, answered or shown.
    const QList<FileAsked>& filesAsked() const { return filesAsked_; }
    // When set, a message with no prepared answer takes the default button instead of showing a window.
    void setUnattended(bool unattended) { unattended_ = unattended; }

private:
    // A test's prepared file answer, or the empty name when unattended; empty when a dialog must show.
    std::optional<QString> preparedFile();

    std::deque<Answer> answers_;
    std::deque<QString> files_;
    std::deque<std::optional<QColor>> colours_;
    QList<Asked> asked_;
    bool unattended_ = false;
    QList<QColor> offeredCustomColours_;
    QList<FileAsked> filesAsked_;
};

// Where a box or dialog of the program opens.
struct FrontPlace {
    QWidget* owner = nullptr; // the program's window it belongs to; null: none is showing
    bool onTop = true;        // it keeps above other programs' windows
};

// The window a box asked for by `asking` belongs to: the program's modal or active
// window, else the asking window, else any window of the program that is showing,
// always-on-top ones first; never `placing` itself, nor a window that belongs to it.
// The box stays on top when its owner or any other shown window of the program does
// (it must not open under them), or when none is shown.
FrontPlace frontPlaceFor(QWidget* asking, const QWidget* placing = nullptr);

// Opens `dialog` modally in front, as every box of the program opens, and returns its result.
int execInFront(QDialog& dialog);

// Shows a window of the program that is not a box (the start-class dialog, the text
// input, the settings, the editor...) the way every window of the program opens: it is
// transient for the program (its window group), so the window manager keeps it above the
// program's windows that were up before it, the always-on-top panel and floating window
// among them; it lies on top when they do, and has the keyboard. One already open is
// brought back the same way, minimised or not. It stays up when the panel hides, and goes
// back above the program's on-top windows when one of them comes back while it is open:
// window managers stack a window shown again above everything of its layer. A window the
// program does not place itself opens in the middle of the screen. `window` is a dialog
// (Qt::Dialog): window systems make only those transient.
void showInFront(QWidget* window);

// The same for a window that is not a box but runs modally (the update window), and returns its result.
int execWindowInFront(QDialog& window);

// "mp3文件（*.mp3）|*.mp3" as the Qt file dialog takes it: "mp3文件（*.mp3） (*.mp3)".
QString qtFileFilter(const QString& pairs);

} // namespace tidelark
