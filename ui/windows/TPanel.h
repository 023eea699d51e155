// A panel with a caption: a label that never widens its window for a long
// caption.
#pragma once

#include <QLabel>

// Shows its caption whole when it fits and elided in the middle when it does
// not, with the whole caption as its tooltip; text() is always the whole
// caption. Its size hints leave the caption's length out, so a long file
// name never forces the size of the window it sits in.
class TPanel : public QLabel {
    Q_OBJECT

  public:
    // An empty panel.
    explicit TPanel(QWidget* parent = nullptr);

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
