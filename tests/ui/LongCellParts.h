// A long cell's text with its layout, view and control, wired as the editor
// wires them, for the tests of each of them apart from the widget.
#pragma once

#include <QFontMetrics>
#include <QGuiApplication>
#include <string>
#include <utility>

#include "longcell/LongCellControl.h"
#include "longcell/LongCellLayout.h"
#include "longcell/LongCellViewport.h"
#include "text/EditText.h"

// `bytes` laid out in the application's font at `width` pixels, in a view
// `height` pixels tall, the cursor at the start. The text edits the bytes
// where they lie, so they are kept here.
struct LongCellParts {
    LongCellParts(std::string bytes, int width, qreal height) : bytes(std::move(bytes)) {
        text.Reset(this->bytes);
        layout.SetView(QGuiApplication::font(), width);
        viewport.SetView(height, QFontMetrics(QGuiApplication::font()).lineSpacing());
    }
    const std::string bytes;
    table::EditText text;
    LongCellLayout layout{text};
    LongCellViewport viewport{layout};
    LongCellControl control{text, layout, viewport};
};
