// A panel with a caption: a label that never widens its window for a long
// caption.
#pragma once

#include <QLabel>

// Shows its caption, a file's path, as the system writes paths (ShownPath):
// whole when it fits and elided in the middle when it does not, with the
// whole of it as its tooltip; text() is always the whole caption as set. Its size hints leave the
// caption's length out, so a long file name never forces the size of the window it sits in.
class TPanel : public QLabel {
    Q_OBJECT

  public:
    // An empty panel.
    explicit TPanel(QWidget* parent = nullptr);

    // The whole caption as people read it: on screen, in the tooltip and in
    // what screen readers say.
    QString ShownCaption() const;
    // The caption as painted at the panel's present width.
    QString ShownText() const;
    // Sets the caption (QLabel's, which has no signal), tells screen readers
    // and emits captionChanged when it differs.
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    // The caption became `text`.
    void captionChanged(const QString& text);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
